// The yardstick for the hub fan-out benchmark: the least a broadcast server
// can do. WebSocket clients on any path get the hub's handshake answer; a
// POST /broadcast sends its body, as it stands, to every client. Sessions own
// their write queues; the shared set is copied under the lock and sent to
// after it is released.
//
//   minimal_server PORT   (prints "listening on PORT" when ready)
#include <utility>  // before Asio, whose awaitable needs std::exchange

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <iostream>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ws = beast::websocket;
using tcp = net::ip::tcp;

class WsSession;
struct State {
  std::mutex mutex;
  std::unordered_set<WsSession*> sessions;
  std::vector<std::weak_ptr<WsSession>> snapshot();
};
State state;

class WsSession : public std::enable_shared_from_this<WsSession> {
 public:
  explicit WsSession(tcp::socket&& s) : ws_(std::move(s)) {}
  ~WsSession() {
    std::lock_guard l(state.mutex);
    state.sessions.erase(this);
  }
  void run(http::request<http::string_body> req) {
    ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      { std::lock_guard l(state.mutex); state.sessions.insert(self.get()); }
      self->read();
    });
  }
  void send(std::shared_ptr<const std::string> frame) {
    net::post(ws_.get_executor(), [self = shared_from_this(), frame] {
      self->queue_.push(frame);
      if (self->queue_.size() == 1) self->write();
    });
  }

 private:
  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      self->buffer_.consume(self->buffer_.size());
      if (!self->handshaken_) {  // the hub protocol's handshake: answered with {}
        self->handshaken_ = true;
        self->send(std::make_shared<const std::string>("{}\x1e"));
      }
      self->read();
    });
  }
  void write() {
    ws_.text(true);
    ws_.async_write(net::buffer(*queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      self->queue_.pop();
      if (!self->queue_.empty()) self->write();
    });
  }
  ws::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::queue<std::shared_ptr<const std::string>> queue_;
  bool handshaken_ = false;
  friend struct State;
};

std::vector<std::weak_ptr<WsSession>> State::snapshot() {
  std::lock_guard l(mutex);
  std::vector<std::weak_ptr<WsSession>> out;
  out.reserve(sessions.size());
  for (auto* s : sessions) out.push_back(s->weak_from_this());
  return out;
}

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  explicit HttpSession(tcp::socket&& s) : stream_(std::move(s)) {}
  void read() {
    req_ = {};
    http::async_read(stream_, buffer_, req_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      if (ws::is_upgrade(self->req_))
        return std::make_shared<WsSession>(self->stream_.release_socket())->run(std::move(self->req_));
      auto frame = std::make_shared<const std::string>(std::move(self->req_.body()));
      for (auto& weak : state.snapshot())
        if (auto s = weak.lock()) s->send(frame);
      auto res = std::make_shared<http::response<http::string_body>>(http::status::no_content, self->req_.version());
      res->keep_alive(self->req_.keep_alive());
      http::async_write(self->stream_, *res, [self, res](beast::error_code ec, std::size_t) {
        if (!ec && res->keep_alive()) self->read();
      });
    });
  }

 private:
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> req_;
};

void accept(tcp::acceptor& a, net::io_context& io) {
  a.async_accept(net::make_strand(io), [&a, &io](beast::error_code ec, tcp::socket s) {
    if (!ec) std::make_shared<HttpSession>(std::move(s))->read();
    accept(a, io);
  });
}

int main(int argc, char** argv) {
  const unsigned short port = argc > 1 ? static_cast<unsigned short>(std::atoi(argv[1])) : 0;
  net::io_context io;
  tcp::acceptor acceptor(io, {net::ip::make_address("127.0.0.1"), port});
  std::cout << "listening on " << acceptor.local_endpoint().port() << std::endl;
  accept(acceptor, io);
  // As many I/O threads as the service runs.
  std::vector<std::thread> pool;
  for (int i = 1; i < 4; ++i) pool.emplace_back([&io] { io.run(); });
  io.run();
}
