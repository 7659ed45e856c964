#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>

#include "core/token.h"
#include "room/server.h"

namespace vesmoro::media::rtc {

/// What the signalling side needs: the room service and the key pair.
struct Context {
  MediaServer& server;
  ApiKey api;
};

/// Accepts HTTP connections on the signalling port.
class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(boost::asio::io_context& io, Context& ctx);
  bool open(const boost::asio::ip::tcp::endpoint& at, std::string& error);
  boost::asio::ip::tcp::endpoint local() const { return acceptor_.local_endpoint(); }
  void run();

 private:
  boost::asio::io_context& io_;
  Context& ctx_;
  boost::asio::ip::tcp::acceptor acceptor_;
};

}  // namespace vesmoro::media::rtc
