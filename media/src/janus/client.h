#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vesmoro::media::janus {

using json = nlohmann::json;

/// One Janus session over its WebSocket API. Everything runs on the io_context's
/// single thread, so callbacks never race each other.
class Client : public std::enable_shared_from_this<Client> {
 public:
  using Reply = std::function<void(const json& message)>;

  /// `keepAlive`: how often the session is kept alive, and how long an answer may take.
  Client(boost::asio::io_context& io, std::string host, std::uint16_t port,
         std::chrono::milliseconds keepAlive = std::chrono::seconds(10));

  /// Connects, creates the Janus session and starts its keep-alive. `done(false)` when any step fails.
  void start(std::function<void(bool ok)> done);
  /// Attaches a VideoRoom handle; nullopt when Janus refused.
  void attach(std::function<void(std::optional<std::uint64_t> handle)> done);
  /// Sends a plugin message and calls `reply` with the final answer (after any ack):
  /// a "success" or "event" message, or an "error" message.
  void message(std::uint64_t handle, json body, std::optional<json> jsep, Reply reply);
  void trickle(std::uint64_t handle, json candidate);
  void detach(std::uint64_t handle);
  void close();
  bool open() const { return open_; }

  /// Events Janus sends without one of our transactions (publishers, talking, hangup…).
  std::function<void(std::uint64_t handle, const json& event)> onEvent;
  /// The connection ended (Janus died, closed it, or stopped answering while holding it).
  std::function<void()> onClosed;

  /// The plugin's own error inside a reply, or empty when there is none.
  static std::string errorOf(const json& reply);

 private:
  void send(json request, Reply reply);
  void write();
  void read();
  void dispatch(const json& message);
  void keepAlive();
  void checkAnswered();
  void fail();

  boost::asio::io_context& io_;
  std::string host_;
  std::uint16_t port_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
  boost::beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  bool writing_ = false;
  bool open_ = false;
  bool failed_ = false;
  std::uint64_t session_ = 0;
  std::uint64_t nextTransaction_ = 1;
  std::map<std::string, Reply> pending_;
  boost::asio::steady_timer keepAlive_;
  std::chrono::milliseconds keepAliveEvery_;
  // Anything Janus sent since the last keep-alive went out; a socket that is
  // open but silent is a hung Janus.
  bool heardSinceKeepAlive_ = true;
};

}  // namespace vesmoro::media::janus
