/*
 * Runs one hub client over a WebSocket, from upgrade to close. Incoming data is split into
 * records; the first must be the handshake, which registers the connection with the hub, and later
 * invocations go to Hub::invoke. Outgoing frames pass through a queue with one write at a time.
 * send and close post to the stream's executor, where the callbacks run too; it must be a strand,
 * as the queue and flags have no lock. Pending operations hold a shared_ptr and so keep the object
 * alive.
 */
#include "hub/connection.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <iterator>
#include <vector>

namespace vesmoro::hub {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace ws = boost::beast::websocket;

namespace {

// A client that lets this many frames pile up is not reading; it is dropped
// rather than let it hold the service's memory.
constexpr std::size_t kMaxQueuedFrames = 8192;

class Connection : public Peer, public std::enable_shared_from_this<Connection> {
 public:
  Connection(Hub& hub, beast::tcp_stream&& stream, std::string userId, std::string sessionId, ConnectionTimings timings)
      : hub_(hub),
        ws_(std::move(stream)),
        timer_(ws_.get_executor()),
        userId_(std::move(userId)),
        sessionId_(std::move(sessionId)),
        timings_(timings) {}

  const std::string& userId() const override { return userId_; }
  const std::string& sessionId() const override { return sessionId_; }

  void start(beast::http::request<beast::http::string_body>&& req) {
    // The values are the limit for the opening and closing handshakes, the idle limit, and Beast's
    // own keep-alive pings, off because onTimer sends hub pings.
    ws_.set_option(ws::stream_base::timeout{std::chrono::seconds(30), std::chrono::seconds(60), false});
    ws_.read_message_max(1 << 20);
    ws_.set_option(ws::stream_base::decorator(
        [](ws::response_type& res) { res.set(beast::http::field::server, "vesmoro-service"); }));
    ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
      // Nothing is registered yet, so dropping self, the last reference, is enough to free the
      // connection and its socket.
      if (ec) return;
      self->lastReceived_ = std::chrono::steady_clock::now();
      self->armTimer(self->timings_.handshakeTimeout);
      self->read();
    });
  }

  void send(std::shared_ptr<const std::string> frame) override {
    net::post(ws_.get_executor(), [self = shared_from_this(), frame = std::move(frame)]() mutable {
      self->enqueue(std::move(frame));
    });
  }

  void close(const std::string& reason) override {
    net::post(ws_.get_executor(), [self = shared_from_this(), reason] {
      if (self->closing_) return;
      self->enqueue(std::make_shared<const std::string>(closeFrame(reason, false)));
      // Setting this after enqueue is early enough: a write's completion runs later, not inside
      // async_write, and writeNext reads the flag then.
      self->closeAfterWrites_ = true;
    });
  }

 private:
  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    if (ec) return finish();
    lastReceived_ = std::chrono::steady_clock::now();
    const auto data = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    if (!splitter_.append(data)) return fail("Message too large.");
    // One WebSocket message may hold several records, for instance the handshake together with the
    // first invocation.
    while (auto record = splitter_.next()) {
      if (!handshaken_) {
        if (!onHandshake(*record)) return;
        continue;
      }
      if (!onMessage(*record)) return;
    }
    if (!closing_) read();
  }

  bool onHandshake(const std::string& record) {
    auto parsed = parseHandshake(record);
    std::optional<std::string> error;
    if (auto* text = std::get_if<std::string>(&parsed)) error = *text;
    else if (const auto& h = std::get<HandshakeRequest>(parsed); h.protocol != "json")
      error = "The protocol '" + h.protocol + "' is not supported.";
    else if (h.version != 1)
      error = "Protocol version " + std::to_string(h.version) + " is not supported.";
    if (error) {
      enqueue(std::make_shared<const std::string>(handshakeResponse(error)));
      closeAfterWrites_ = true;
      return false;
    }
    handshaken_ = true;
    // Queued before hub_.connect so that the client gets it ahead of frames the hub sends on
    // connecting.
    enqueue(std::make_shared<const std::string>(handshakeResponse()));
    hub_.connect(shared_from_this());
    registered_ = true;
    // Replaces the handshake deadline: setting a new expiry cancels the pending wait, whose
    // callback then returns on its error.
    armTimer(timings_.pingInterval);
    return true;
  }

  bool onMessage(const std::string& record) {
    auto parsed = parseMessage(record);
    if (auto* error = std::get_if<std::string>(&parsed)) {
      fail(*error);
      return false;
    }
    auto& message = std::get<HubMessage>(parsed);
    if (auto* inv = std::get_if<Invocation>(&message)) {
      std::shared_ptr<Peer> self = shared_from_this();
      auto reply = hub_.invoke(self, *inv);
      if (!reply.empty()) enqueue(std::make_shared<const std::string>(std::move(reply)));
    } else if (std::holds_alternative<CloseMessage>(message)) {
      closing_ = true;
      startClose();
      return false;
    }
    return true;
  }

  void fail(const std::string& error) {
    enqueue(std::make_shared<const std::string>(closeFrame(error, false)));
    closeAfterWrites_ = true;
  }

  void enqueue(std::shared_ptr<const std::string> frame) {
    if (closing_ || finished_) return;
    // Counts waiting frames, not those in flight: with 8192 waiting, the next one drops the
    // client. inFlight_ is left alone, because a running write still reads from it.
    if (queue_.size() >= kMaxQueuedFrames) {
      queue_.clear();
      closing_ = true;
      return startClose();
    }
    queue_.push_back(std::move(frame));
    if (!writing_) writeNext();
  }

  // Everything queued goes out as one WebSocket message: the records carry
  // their own separators, so a burst costs one write instead of one each.
  void writeNext() {
    if (queue_.empty()) {
      writing_ = false;
      if (closeAfterWrites_) {
        closing_ = true;
        startClose();
      }
      return;
    }
    writing_ = true;
    // buffers_ only points into these strings, so inFlight_ must hold them until the write ends.
    // Frames that arrive meanwhile collect in queue_ and go out together next.
    inFlight_.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
    queue_.clear();
    buffers_.clear();
    for (const auto& frame : inFlight_) buffers_.push_back(net::buffer(*frame));
    ws_.text(true);
    ws_.async_write(buffers_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->finish();
      self->inFlight_.clear();
      self->writeNext();
    });
  }

  void startClose() {
    timer_.cancel();
    ws_.async_close(ws::close_code::normal, [self = shared_from_this()](beast::error_code) { self->finish(); });
  }

  void armTimer(std::chrono::milliseconds after) {
    timer_.expires_after(after);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      // Cancelling can't recall a wait that has already expired and is queued to run, so the flags
      // are checked as well.
      if (ec || self->finished_ || self->closing_) return;
      self->onTimer();
    });
  }

  void onTimer() {
    if (!handshaken_) return fail("Handshake was not received in time.");
    // Tested just at each ping. With the default timings, a client last heard 5 seconds before a
    // tick passes at 5 and 20 seconds of silence and is dropped at 35.
    if (std::chrono::steady_clock::now() - lastReceived_ > timings_.clientTimeout)
      return fail("Server timeout elapsed without receiving a message from the client.");
    enqueue(std::make_shared<const std::string>(pingFrame()));
    armTimer(timings_.pingInterval);
  }

  void finish() {
    // Closing the socket makes other pending operations fail, and their callbacks come here too.
    // Only the first call does the work, so the hub is told once.
    if (finished_) return;
    finished_ = true;
    timer_.cancel();
    queue_.clear();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    if (registered_) hub_.disconnect(this);
  }

  Hub& hub_;
  ws::stream<beast::tcp_stream> ws_;
  net::steady_timer timer_;
  beast::flat_buffer buffer_;
  std::string userId_;
  std::string sessionId_;
  ConnectionTimings timings_;
  RecordSplitter splitter_;
  std::deque<std::shared_ptr<const std::string>> queue_;
  std::vector<std::shared_ptr<const std::string>> inFlight_;
  std::vector<net::const_buffer> buffers_;
  std::chrono::steady_clock::time_point lastReceived_;
  // closeAfterWrites_ lets the queue empty first; closing_ means the close has begun and new
  // frames are refused; finished_ means the socket is gone.
  bool handshaken_ = false, registered_ = false, writing_ = false, closing_ = false, closeAfterWrites_ = false,
       finished_ = false;
};

}  // namespace

void startConnection(Hub& hub, beast::tcp_stream&& stream, beast::http::request<beast::http::string_body>&& upgrade,
                     std::string userId, std::string sessionId, ConnectionTimings timings) {
  auto c = std::make_shared<Connection>(hub, std::move(stream), std::move(userId), std::move(sessionId), timings);
  c->start(std::move(upgrade));
}

}  // namespace vesmoro::hub
