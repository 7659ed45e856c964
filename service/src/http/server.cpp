/*
 * Accepts TCP connections and runs each as a Session on its own strand, which takes one request at
 * a time through header, body, answer and write. Route handlers run on a separate thread pool and
 * hand the finished response back to the strand, so the stream is not read or written on a handler
 * thread. Impl holds what the sessions share and is kept alive by them and by the pending accept.
 * The caller runs listen, then start; at shutdown stop, then join once the I/O threads are done.
 */
#include "http/server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <iostream>
#include <limits>

#include "http/static_files.h"

namespace vesmoro::http {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = net::ip::tcp;

namespace {
bool startsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

// Decides which paths skip the static web root, so that an unknown one gets the router's 404
// rather than index.html. The slash in the prefixes matters: "/api/x" is an API path, "/apix" is
// not.
bool isApiPath(const std::string& path) {
  return path == "/api" || startsWith(path, "/api/") || path == "/hubs" || startsWith(path, "/hubs/") ||
         startsWith(path, "/storage/");
}
}  // namespace

std::optional<Request> toRequest(const BeastRequest& req, const std::string& remote) {
  Request r;
  r.method = std::string(req.method_string());
  r.target = std::string(req.target());
  const auto q = r.target.find('?');
  // The query is split off before decoding, so an encoded %3F stays part of the path. Without a
  // '?', q is npos and substr takes the whole target. For "/a%20b?x=1" the path becomes "/a b" and
  // parseQuery gets "x=1".
  auto path = percentDecode(std::string_view(r.target).substr(0, q));
  if (!path || path->empty() || path->front() != '/' || path->find('\0') != std::string::npos) return std::nullopt;
  r.path = std::move(*path);
  if (q != std::string::npos) r.query = parseQuery(std::string_view(r.target).substr(q + 1));
  for (const auto& field : req) {
    std::string name(field.name_string());
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    r.headers.emplace(std::move(name), std::string(field.value()));
  }
  r.body = req.body();
  r.remoteAddress = remote;
  return r;
}

namespace {
// Threads that run the route handlers, apart from the I/O threads: several,
// since a handler mostly waits (for the database lock, for the disk).
constexpr unsigned kHandlerThreads = 8;
}  // namespace

struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
  Impl(net::io_context& io, const Router& router, ServerConfig config, UpgradeHandler upgrade)
      : io(io),
        acceptor(net::make_strand(io)),
        router(router),
        config(std::move(config)),
        upgrade(std::move(upgrade)),
        handlers(kHandlerThreads) {}

  net::io_context& io;
  tcp::acceptor acceptor;
  const Router& router;
  ServerConfig config;
  UpgradeHandler upgrade;
  // Back pointer set by the HttpServer constructor. Sessions call bodyLimitFor, applyCors and
  // handle through it, so the HttpServer must outlive them and stay at the same address.
  HttpServer* owner = nullptr;
  net::thread_pool handlers;

  void accept();
};

namespace {

/// One HTTP connection: requests one after the other (keep-alive).
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket&& socket, std::shared_ptr<HttpServer::Impl> server)
      : stream_(std::move(socket)), server_(std::move(server)) {
    beast::error_code ec;
    auto ep = stream_.socket().remote_endpoint(ec);
    if (!ec) remote_ = ep.address().to_string();
  }

  void run() { net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readHeader(); }); }

 private:
  void readHeader() {
    // A Beast parser handles one message, so each request gets a new one. buffer_ stays, as it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(16 * 1024);
    // The real limit depends on the path, known only once the header is in;
    // Beast would otherwise refuse a large Content-Length while reading it.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    // On a kept-alive connection this is also the idle limit: the next header must be complete
    // within 60 seconds.
    stream_.expires_after(std::chrono::seconds(60));
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
  }

  void onHeader(beast::error_code ec) {
    if (ec == bhttp::error::body_limit) return refuseTooLarge();
    if (ec) return close(ec);
    const auto target = std::string(parser_->get().target());
    const auto path = target.substr(0, target.find('?'));
    const auto limit = server_->owner->bodyLimitFor(path);
    parser_->body_limit(limit);
    const auto length = parser_->content_length();
    // A declared length over the limit is refused before the body is awaited. A chunked body
    // declares none, so it is caught during the read, as error::body_limit in onBody.
    if (length && *length > limit) return refuseTooLarge();
    // One deadline for the whole body, not renewed as data arrives.
    stream_.expires_after(std::chrono::seconds(120));
    bhttp::async_read(stream_, buffer_, *parser_,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
  }

  void onBody(beast::error_code ec) {
    if (ec == bhttp::error::body_limit) return refuseTooLarge();
    if (ec) return close(ec);
    auto req = parser_->release();
    auto request = toRequest(req, remote_);
    if (!request) {
      return send(Response::error(ApiError::badRequest("common.request_invalid", "The request target is malformed.")),
                  req.keep_alive(), req.version());
    }
    // Handlers wait on the database (a commit waits for the disk); they run on
    // the handler threads so the I/O threads keep serving every socket.
    net::post(server_->handlers, [self = shared_from_this(), req = std::move(req), request = std::move(*request)]() mutable {
      // The captured self is what keeps the session alive here, since no read or write is pending
      // while the handler runs. The next request is read after this answer is written.
      self->answer(std::move(req), request);
    });
  }

  // On a handler thread.
  void answer(BeastRequest&& req, Request& request) {
    if (beast::websocket::is_upgrade(req) && server_->upgrade && request.path == "/hubs/chat") {
      auto decision = server_->upgrade(request);
      if (auto* refusal = std::get_if<Response>(&decision)) {
        server_->owner->applyCors(request, *refusal);
        return sendFromHandler(std::move(*refusal), false, req.version());
      }
      // From here the hub connection owns the stream.
      return net::dispatch(stream_.get_executor(), [self = shared_from_this(), req = std::move(req),
                                                    accept = std::move(std::get<UpgradeAcceptor>(decision))]() mutable {
        // The WebSocket stream runs its own timeouts, and the 120 seconds set for the body would
        // otherwise still apply to it.
        self->stream_.expires_never();
        // After this move the session must not use stream_ again; it starts nothing more and is
        // freed with this lambda.
        accept(std::move(self->stream_), std::move(req));
      });
    }
    sendFromHandler(server_->owner->handle(request), req.keep_alive(), req.version());
  }

  void sendFromHandler(Response r, bool keepAlive, unsigned version) {
    net::dispatch(stream_.get_executor(), [self = shared_from_this(), r = std::move(r), keepAlive, version]() mutable {
      self->send(std::move(r), keepAlive, version);
    });
  }

  void refuseTooLarge() {
    // Answer before the body is read, then drain what the client still sends
    // so it reads our 413 instead of a reset connection.
    Response r = Response::error(ApiError::tooLarge());
    // applyCors reads just the Origin header, so a request holding only that is enough. Without
    // the CORS headers a browser would hide the 413 from the calling script.
    Request probe;
    probe.headers.emplace("origin", std::string(parser_->get()[bhttp::field::origin]));
    server_->owner->applyCors(probe, r);
    send(std::move(r), false, parser_->get().version());
  }

  void send(Response r, bool keepAlive, unsigned version) {
    // Shared so that the lambda below keeps the message alive until async_write ends, as Beast
    // writes from it in place.
    auto res = std::make_shared<bhttp::response<bhttp::string_body>>(static_cast<bhttp::status>(r.status), version);
    res->set(bhttp::field::server, "vesmoro-service");
    if (!r.contentType.empty()) res->set(bhttp::field::content_type, r.contentType);
    res->set("X-Content-Type-Options", "nosniff");
    for (const auto& [k, v] : r.headers) res->insert(k, v);
    res->body() = std::move(r.body);
    res->keep_alive(keepAlive);
    res->prepare_payload();
    stream_.expires_after(std::chrono::seconds(60));
    bhttp::async_write(stream_, *res, [self = shared_from_this(), res, keepAlive](beast::error_code ec, std::size_t) {
      if (ec) return self->close(ec);
      if (keepAlive) return self->readHeader();
      self->lingerClose();
    });
  }

  // Closing a socket with unread input can make TCP send a reset, which may destroy an answer the
  // client has not read yet. So just the sending side is shut, and drain reads on until the client
  // closes.
  void lingerClose() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    drain();
  }

  void drain() {
    // An idle limit, not a total one: a slow client still sending a large
    // refused body keeps the connection until it is done.
    stream_.expires_after(std::chrono::seconds(15));
    stream_.async_read_some(net::buffer(drainBuffer_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      self->drained_ += n;
      // Ends on the client's close, on 15 seconds of silence, or past 64 MiB (67,108,864 bytes) in
      // total, so a client can't keep the connection by sending forever.
      if (ec || self->drained_ > (64u << 20)) return self->close({});
      self->drain();
    });
  }

  void close(beast::error_code) {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_{8192};
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::shared_ptr<HttpServer::Impl> server_;
  std::string remote_;
  std::array<char, 16384> drainBuffer_{};
  std::size_t drained_ = 0;
};

}  // namespace

// Keeps one accept pending at a time. A cancelled one ends the loop and releases its reference to
// Impl; after other errors, such as a client gone before the accept, the loop goes on.
void HttpServer::Impl::accept() {
  acceptor.async_accept(net::make_strand(io), [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted) return;
    if (!ec) std::make_shared<Session>(std::move(socket), self)->run();
    self->accept();
  });
}

HttpServer::HttpServer(net::io_context& io, const Router& router, ServerConfig config, UpgradeHandler upgrade)
    : impl_(std::make_shared<Impl>(io, router, std::move(config), std::move(upgrade))) {
  impl_->owner = this;
}

tcp::endpoint HttpServer::listen(const std::string& host, std::uint16_t port) {
  tcp::endpoint endpoint(net::ip::make_address(host), port);
  auto& a = impl_->acceptor;
  a.open(endpoint.protocol());
  a.set_option(net::socket_base::reuse_address(true));
  a.bind(endpoint);
  a.listen(net::socket_base::max_listen_connections);
  return a.local_endpoint();
}

void HttpServer::start() { impl_->accept(); }

void HttpServer::stop() {
  beast::error_code ec;
  impl_->acceptor.close(ec);
}

void HttpServer::join() {
  // stop drops handlers still queued, and join waits for those already running. Without stop, join
  // would first run the whole queue.
  impl_->handlers.stop();
  impl_->handlers.join();
}

std::size_t HttpServer::bodyLimitFor(const std::string& path) const {
  auto it = impl_->config.bodyLimits.find(path);
  return it == impl_->config.bodyLimits.end() ? impl_->config.jsonBodyLimit : it->second;
}

void HttpServer::applyCors(const Request& request, Response& response) const {
  const auto origin = request.header("origin");
  if (origin.empty() || !impl_->config.allowedOrigins.count(origin)) return;
  // Names the one origin, because browsers refuse "*" together with credentials. Vary keeps a
  // cache from giving this answer to another origin.
  response.headers.emplace_back("Access-Control-Allow-Origin", origin);
  response.headers.emplace_back("Access-Control-Allow-Credentials", "true");
  response.headers.emplace_back("Vary", "Origin");
}

Response HttpServer::handle(Request& request) const {
  Response response;
  // A CORS preflight is answered here, before the router could ask for a token, which browsers
  // don't send with it. An origin that is not allowed gets the same empty answer without the CORS
  // headers, and the browser then blocks the call.
  if (request.method == "OPTIONS" && !request.header("access-control-request-method").empty()) {
    response = Response::noContent();
    if (impl_->config.allowedOrigins.count(request.header("origin"))) {
      response.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
      const auto asked = request.header("access-control-request-headers");
      response.headers.emplace_back("Access-Control-Allow-Headers",
                                    asked.empty() ? "Authorization, Content-Type, X-Refresh-Token" : asked);
      response.headers.emplace_back("Access-Control-Max-Age", "600");
    }
  } else if (!isApiPath(request.path) && impl_->config.webRoot && (request.method == "GET" || request.method == "HEAD")) {
    auto file = serveStatic(*impl_->config.webRoot, request.path);
    response = file ? std::move(*file) : Response::error(ApiError::notFound());
  } else {
    response = impl_->router.dispatch(request);
  }
  applyCors(request, response);
  return response;
}

}  // namespace vesmoro::http
