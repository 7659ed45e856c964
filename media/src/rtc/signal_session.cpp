/*
 * Carries one participant's signalling over a WebSocket, from the handshake until the socket is
 * lost or closed. After the handshake a read loop and a watchdog start, and the session asks the
 * server to join or resume; requests reach the server only once that has delivered a participant.
 * Outgoing messages pass through a queue with one write at a time. Two flags steer the end:
 * closing_ stops new messages while queued ones drain, and closed_ marks the connection as
 * finished.
 */
#include "rtc/signal_session.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>
#include <iostream>

namespace vesmoro::media::rtc {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

SignalSession::SignalSession(asio::ip::tcp::socket socket, Context& ctx, JoinGrant grant,
                             std::optional<std::string> resumeSid)
    : ws_(std::move(socket)),
      ctx_(ctx),
      grant_(std::move(grant)),
      resumeSid_(std::move(resumeSid)),
      watchdog_(ws_.get_executor()) {}

void SignalSession::start(beast::http::request<beast::http::string_body> request) {
  // Caps an incoming message at 1 MiB. A larger one fails the read, which ends the session through
  // lost().
  ws_.read_message_max(1024 * 1024);
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
    if (ec) return;
    self->onAccepted();
  });
}

void SignalSession::onAccepted() {
  // The session holds the participant, so a strong pointer back through the link could keep both
  // alive forever.
  std::weak_ptr<SignalSession> weak = shared_from_this();
  Link link{[weak](const livekit::SignalResponse& m) {
              if (auto s = weak.lock()) s->send(m);
            },
            [weak] {
              if (auto s = weak.lock()) s->closeWhenFlushed();
            }};
  lastHeard_ = std::chrono::steady_clock::now();
  read();
  watch();
  auto done = [self = shared_from_this()](std::shared_ptr<Participant> p, std::string error) {
    if (!p) {
      std::cerr << "join of " << self->grant_.identity << " refused: " << error << std::endl;
      livekit::SignalResponse leave;
      leave.mutable_leave()->set_reason(livekit::JOIN_FAILURE);
      leave.mutable_leave()->set_action(livekit::LeaveRequest::DISCONNECT);
      self->send(leave);
      return self->closeWhenFlushed();
    }
    self->linkId_ = p->linkId;
    // The socket may have been lost while the join was running. lost() had no participant to
    // detach then, so it is done here.
    if (self->closed_) return self->ctx_.server.detach(p, self->linkId_);
    self->participant_ = std::move(p);
  };
  // A resume that finds nothing to take over is refused like a failed join:
  // the client then starts over with a full join.
  if (resumeSid_) ctx_.server.resume(grant_, *resumeSid_, link, done);
  else ctx_.server.join(grant_, link, done);
}

void SignalSession::read() {
  ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) return self->lost();
    self->lastHeard_ = std::chrono::steady_clock::now();
    self->onFrame();
    // Must follow onFrame, which reads the buffer. Without it the next frame would be appended to
    // this one.
    self->buffer_.consume(self->buffer_.size());
    if (!self->closed_) self->read();
  });
}

void SignalSession::onFrame() {
  livekit::SignalRequest request;
  const auto bytes = beast::buffers_to_string(buffer_.data());
  if (!ws_.got_binary() || !request.ParseFromString(bytes)) {
    // Not a protocol frame at all: the peer is not a client we can talk to.
    std::cerr << "malformed signal frame from " << grant_.identity << std::endl;
    if (participant_) return ctx_.server.drop(participant_, livekit::STATE_MISMATCH, true);
    return closeWhenFlushed();
  }
  // Reading starts before the join is done, so a valid frame that arrives too early is dropped
  // here.
  if (participant_) ctx_.server.handle(participant_, request);
}

void SignalSession::send(const livekit::SignalResponse& message) {
  if (closing_ || closed_) return;
  // Serialized at once, so the caller's message need not outlive the call. If a write is running,
  // its completion picks this entry up.
  queue_.push_back(message.SerializeAsString());
  if (!writing_) write();
}

void SignalSession::write() {
  if (queue_.empty()) {
    writing_ = false;
    // The close starts only when the queue is empty, so a final leave message still goes out
    // first.
    if (closing_ && !closed_) {
      closed_ = true;
      ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
      watchdog_.cancel();
    }
    return;
  }
  writing_ = true;
  ws_.binary(true);
  // Beast allows one write at a time. The buffer points into the front entry, which therefore
  // stays in the queue until the write completes; appending to a deque does not move it.
  ws_.async_write(asio::buffer(queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) {
      self->queue_.clear();
      self->writing_ = false;
      return self->lost();
    }
    self->queue_.pop_front();
    self->write();
  });
}

void SignalSession::closeWhenFlushed() {
  if (closing_ || closed_) return;
  closing_ = true;
  // If a write is running, its completion reaches the close; otherwise this call does.
  if (!writing_) write();
}

void SignalSession::watch() {
  watchdog_.expires_after(std::chrono::seconds(ctx_.server.options().pingIntervalSeconds));
  watchdog_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (ec || self->closed_) return;
    const auto quiet = std::chrono::steady_clock::now() - self->lastHeard_;
    // Silence is checked once per interval, so it may be noticed up to one interval late: with an
    // interval of 5 s and a timeout of 15 s, after roughly 15 to 20 s.
    if (quiet > std::chrono::seconds(self->ctx_.server.options().pingTimeoutSeconds)) {
      std::cerr << self->grant_.identity << " stopped answering; removing" << std::endl;
      beast::error_code ignored;
      // Closes the socket directly, because a closing handshake would wait for a peer that no
      // longer answers.
      beast::get_lowest_layer(self->ws_).close(ignored);
      return self->lost();
    }
    self->watch();
  });
}

// Reads, writes and the watchdog can all end up here. Taking the participant out with exchange
// makes the detach happen once. A session already closed by write() still passes while it holds a
// participant, so that one is detached too.
void SignalSession::lost() {
  if (closed_ && !participant_) return;
  closed_ = true;
  watchdog_.cancel();
  // A dropped socket is not a leave (that comes as a LeaveRequest): the client
  // may resume on a new one.
  if (auto p = std::exchange(participant_, nullptr)) ctx_.server.detach(p, linkId_);
}

}  // namespace vesmoro::media::rtc
