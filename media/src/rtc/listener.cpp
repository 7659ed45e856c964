/*
 * Accepts TCP connections and serves one HTTP request on each. A request is either answered with a
 * short text and the connection ended, or, for a signalling request with a valid token, its socket
 * moves into a SignalSession that carries on as a WebSocket. Pending handlers hold shared pointers
 * to their objects, which is what keeps a listener or session alive between steps. The listener
 * must be opened before it is run.
 */
#include "rtc/listener.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <chrono>
#include <iostream>

#include "rtc/http_route.h"
#include "rtc/signal_session.h"

namespace vesmoro::media::rtc {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

/// Reads one request, answers it or hands the socket to a signalling session.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, Context& ctx) : stream_(std::move(socket)), ctx_(ctx) {}

  void run() {
    // The deadline is not reset before a plain reply, so it covers both reading the request and
    // writing the answer.
    stream_.expires_after(std::chrono::seconds(30));
    // On a read error nothing is started, so the last reference to the session goes away and the
    // socket closes with it.
    http::async_read(stream_, buffer_, request_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (!ec) self->route();
    });
  }

 private:
  // A missing access_token becomes an empty string and goes through the same check as any other
  // token.
  void route() {
    const auto target = parseTarget(request_.target());
    const auto token = target.query.count("access_token") ? target.query.at("access_token") : std::string();
    switch (target.route) {
      case Route::Health: return reply(http::status::ok, "OK");
      case Route::NotFound: return reply(http::status::not_found, "not found");
      // The single-connection path is not served; a plain 404 makes the client use /rtc.
      case Route::NewPathProbe: return reply(http::status::not_found, "not found");
      case Route::Validate: {
        // The same check with the same arguments as for a signalling request, so a client can
        // learn here why its connection was refused.
        const auto result = verifyJoinToken(token, ctx_.api, nowSeconds(), target.pinnedRoom);
        if (auto* e = std::get_if<TokenError>(&result)) return reply(static_cast<http::status>(e->status), e->message);
        return reply(http::status::ok, "success");
      }
      case Route::Signal: {
        const auto result = verifyJoinToken(token, ctx_.api, nowSeconds(), target.pinnedRoom);
        // Refused before the upgrade: a bad ticket never gets near the media plane.
        if (auto* e = std::get_if<TokenError>(&result)) {
          std::cerr << "refused a connection: " << e->message << std::endl;
          return reply(static_cast<http::status>(e->status), e->message);
        }
        // Checked after the token, so a plain request with a bad token gets the token's error and
        // not this one.
        if (!beast::websocket::is_upgrade(request_)) return reply(http::status::bad_request, "expected a WebSocket upgrade");
        // The HTTP deadline must not carry over to a long-lived connection; the signalling session
        // sets timeouts of its own.
        stream_.expires_never();
        std::optional<std::string> resumeSid;
        // Resuming needs both reconnect=1 and a sid. With only one of them the connection is
        // treated as a fresh join.
        if (target.query.count("reconnect") && target.query.at("reconnect") == "1" && target.query.count("sid"))
          resumeSid = target.query.at("sid");
        auto session = std::make_shared<SignalSession>(stream_.release_socket(), ctx_, std::get<JoinGrant>(result),
                                                       std::move(resumeSid));
        // The upgrade request has already been read from the socket, so it is passed along for the
        // WebSocket handshake to answer.
        return session->start(std::move(request_));
      }
    }
  }

  void reply(http::status status, std::string body) {
    // The write is asynchronous and refers to the response, so the handler shares ownership of it
    // until the write is done.
    auto res = std::make_shared<http::response<http::string_body>>(status, request_.version());
    res->set(http::field::server, "vesmoro-media");
    res->set(http::field::content_type, "text/plain; charset=utf-8");
    // The web client reads validation answers from its own page origin.
    res->set(http::field::access_control_allow_origin, "*");
    res->keep_alive(false);
    res->body() = std::move(body);
    res->prepare_payload();
    http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code, std::size_t) {
      beast::error_code ignored;
      // Closes only the sending side, telling the client that the answer is complete.
      self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    });
  }

  beast::tcp_stream stream_;
  Context& ctx_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
};

}  // namespace

Listener::Listener(asio::io_context& io, Context& ctx) : io_(io), ctx_(ctx), acceptor_(io) {}

// Each step runs only if the one before it succeeded, so the error text is that of the first step
// that failed.
bool Listener::open(const tcp::endpoint& at, std::string& error) {
  beast::error_code ec;
  acceptor_.open(at.protocol(), ec);
  // Has to be set before bind. It lets a restarted server take the port again while old
  // connections are still winding down.
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(at, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) error = ec.message();
  return !ec;
}

// Each accept arms the next. One failed accept does not end the loop; only a closed acceptor does.
void Listener::run() {
  acceptor_.async_accept(io_, [self = shared_from_this()](beast::error_code ec, tcp::socket s) {
    if (!ec) std::make_shared<HttpSession>(std::move(s), self->ctx_)->run();
    if (self->acceptor_.is_open()) self->run();
  });
}

}  // namespace vesmoro::media::rtc
