#pragma once
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "rtc/listener.h"

namespace vesmoro::media::rtc {

/// One participant's signalling WebSocket: binary protobuf frames both ways,
/// a write queue of its own, and a watchdog that ends a connection gone quiet.
class SignalSession : public std::enable_shared_from_this<SignalSession> {
 public:
  /// `resumeSid`: the participant a reconnecting client (reconnect=1&sid=…) takes over.
  SignalSession(boost::asio::ip::tcp::socket socket, Context& ctx, JoinGrant grant,
                std::optional<std::string> resumeSid = std::nullopt);
  void start(boost::beast::http::request<boost::beast::http::string_body> request);

 private:
  void onAccepted();
  void read();
  void onFrame();
  void send(const livekit::SignalResponse& message);
  void write();
  void closeWhenFlushed();
  void watch();
  void lost();

  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
  Context& ctx_;
  JoinGrant grant_;
  std::optional<std::string> resumeSid_;
  std::shared_ptr<Participant> participant_;
  std::uint64_t linkId_ = 0;
  boost::beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  bool writing_ = false;
  bool closing_ = false;
  bool closed_ = false;
  std::chrono::steady_clock::time_point lastHeard_;
  boost::asio::steady_timer watchdog_;
};

}  // namespace vesmoro::media::rtc
