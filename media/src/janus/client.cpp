/*
 * Speaks the Janus WebSocket protocol for a single session. start() connects, shakes hands,
 * creates the session and sets off two loops: read(), which hands each message to dispatch(), and
 * the keep-alive timer. Requests go through send(), which tags them with a transaction, stores the
 * reply callback in pending_ and queues the text for write(). Errors in reading, writing or
 * keep-alive end in fail(), which answers all waiting callbacks. Asynchronous handlers hold a
 * shared_ptr to the client, so it must be owned by one before start() is called.
 */
#include "janus/client.h"

#include <boost/asio/connect.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>
#include <iostream>

namespace vesmoro::media::janus {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

Client::Client(asio::io_context& io, std::string host, std::uint16_t port, std::chrono::milliseconds keepAlive)
    : io_(io), host_(std::move(host)), port_(port), ws_(io), keepAlive_(io), keepAliveEvery_(keepAlive) {}

// Checks two levels: Janus refusing the request itself, and a plugin error carried inside an
// otherwise normal event.
std::string Client::errorOf(const json& reply) {
  if (reply.value("janus", "") == "error") {
    auto e = reply.find("error");
    return e != reply.end() && e->is_object() ? e->value("reason", "janus error") : "janus error";
  }
  const auto data = reply.find("plugindata");
  if (data != reply.end() && data->is_object()) {
    const auto d = data->find("data");
    if (d != data->end() && d->is_object() && d->contains("error")) return d->value("error", "plugin error");
  }
  return {};
}

void Client::start(std::function<void(bool)> done) {
  auto self = shared_from_this();
  // make_address() takes a numeric address and throws on a host name.
  asio::ip::tcp::endpoint ep(asio::ip::make_address(host_), port_);
  ws_.next_layer().async_connect(ep, [self, done](beast::error_code ec) {
    if (ec) return done(false);
    self->ws_.set_option(websocket::stream_base::decorator([](websocket::request_type& req) {
      // Janus accepts its API on a WebSocket only under this subprotocol.
      req.set(beast::http::field::sec_websocket_protocol, "janus-protocol");
    }));
    self->ws_.read_message_max(16 * 1024 * 1024);
    self->ws_.async_handshake(self->host_ + ":" + std::to_string(self->port_), "/", [self, done](beast::error_code ec) {
      if (ec) return done(false);
      // open_ must be set before send(), which otherwise answers with an error, and reading must
      // run for the reply to arrive.
      self->open_ = true;
      self->read();
      self->send({{"janus", "create"}}, [self, done](const json& reply) {
        if (reply.value("janus", "") != "success") return done(false);
        self->session_ = reply["data"].value("id", std::uint64_t{0});
        self->keepAlive();
        done(self->session_ != 0);
      });
    });
  });
}

void Client::attach(std::function<void(std::optional<std::uint64_t>)> done) {
  send({{"janus", "attach"}, {"plugin", "janus.plugin.videoroom"}}, [done](const json& reply) {
    if (reply.value("janus", "") != "success") return done(std::nullopt);
    done(reply["data"].value("id", std::uint64_t{0}));
  });
}

void Client::message(std::uint64_t handle, json body, std::optional<json> jsep, Reply reply) {
  json request{{"janus", "message"}, {"handle_id", handle}, {"body", std::move(body)}};
  if (jsep) request["jsep"] = std::move(*jsep);
  send(std::move(request), std::move(reply));
}

void Client::trickle(std::uint64_t handle, json candidate) {
  send({{"janus", "trickle"}, {"handle_id", handle}, {"candidate", std::move(candidate)}}, nullptr);
}

void Client::detach(std::uint64_t handle) { send({{"janus", "detach"}, {"handle_id", handle}}, nullptr); }

void Client::send(json request, Reply reply) {
  if (!open_) {
    // Posted instead of called directly, so the callback does not run inside the caller's own
    // send().
    if (reply) asio::post(io_, [reply] { reply({{"janus", "error"}, {"error", {{"reason", "janus is not connected"}}}}); });
    return;
  }
  const auto id = "t" + std::to_string(nextTransaction_++);
  request["transaction"] = id;
  // The create request goes out without a session id, as session_ is still 0 then.
  if (session_ != 0 && !request.contains("session_id")) request["session_id"] = session_;
  if (reply) pending_[id] = std::move(reply);
  queue_.push_back(request.dump());
  // One write may be in flight at a time; a running write() picks up the new entry when it
  // finishes.
  if (!writing_) write();
}

void Client::write() {
  if (queue_.empty() || !open_) {
    writing_ = false;
    return;
  }
  writing_ = true;
  ws_.text(true);
  // The buffer refers to the queue's front string, so that entry is popped only after the write
  // completes. Adding to the back of a deque leaves it in place.
  ws_.async_write(asio::buffer(queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) return self->fail();
    self->queue_.pop_front();
    self->write();
  });
}

void Client::read() {
  ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) return self->fail();
    auto message = json::parse(beast::buffers_to_string(self->buffer_.data()), nullptr, false);
    // Emptied before dispatch, since async_read would append the next message to what is left.
    self->buffer_.consume(self->buffer_.size());
    if (message.is_object()) self->dispatch(message);
    self->read();
  });
}

void Client::dispatch(const json& message) {
  // Set before the ack is filtered out, because the ack is the answer to a keep-alive.
  heardSinceKeepAlive_ = true;
  const auto kind = message.value("janus", "");
  if (kind == "ack") return;  // the real answer follows as an event with the same transaction
  const auto transaction = message.value("transaction", "");
  if (auto it = pending_.find(transaction); !transaction.empty() && it != pending_.end()) {
    auto reply = std::move(it->second);
    // Removed before the call, so the callback can send new requests or close the client without
    // disturbing this entry.
    pending_.erase(it);
    reply(message);
    return;
  }
  const auto handle = message.value("sender", std::uint64_t{0});
  if (handle != 0 && onEvent) onEvent(handle, message);
}

// Takes turns with checkAnswered() on one timer. At the default 10 seconds a keep-alive leaves
// about every 20, well inside the session_timeout of 60 set in process.cpp.
void Client::keepAlive() {
  keepAlive_.expires_after(keepAliveEvery_);
  keepAlive_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (ec || !self->open_) return;
    // Cleared before sending, so only messages that arrive afterwards count as an answer.
    self->heardSinceKeepAlive_ = false;
    // Janus acknowledges every keep-alive at once; the ack is what we wait for.
    self->send({{"janus", "keepalive"}}, nullptr);
    self->checkAnswered();
  });
}

void Client::checkAnswered() {
  keepAlive_.expires_after(keepAliveEvery_);
  keepAlive_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (ec || !self->open_) return;
    if (!self->heardSinceKeepAlive_) {
      std::cerr << "janus did not answer a keep-alive" << std::endl;
      return self->fail();
    }
    self->keepAlive();
  });
}

void Client::fail() {
  // Closing the socket makes the outstanding read or write fail too, which leads back here; only
  // the first call does the work.
  if (failed_) return;
  failed_ = true;
  open_ = false;
  keepAlive_.cancel();
  beast::error_code ignored;
  ws_.next_layer().close(ignored);
  // Whoever waits on an answer gets an error instead of hanging.
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& [id, reply] : pending) reply({{"janus", "error"}, {"error", {{"reason", "janus connection lost"}}}});
  if (onClosed) onClosed();
}

void Client::close() {
  // Dropped before fail(), so the owner hears nothing of a close it asked for, while waiting
  // replies still get their error.
  onClosed = nullptr;
  onEvent = nullptr;
  fail();
}

}  // namespace vesmoro::media::janus
