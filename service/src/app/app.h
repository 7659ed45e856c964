#pragma once
#include <boost/asio/ip/tcp.hpp>

#include <memory>

#include "app/options.h"

namespace vesmoro::app {

/// The whole service: data folder, database, routes, hub and HTTP server.
class App {
 public:
  explicit App(Options options);
  ~App();
  /// Opens the data folder, migrates, binds the listener and registers every
  /// route. Throws when the service cannot start.
  void start();
  /// Serves until stop() or SIGINT/SIGTERM.
  void run(unsigned threads = 4);
  void stop();
  boost::asio::ip::tcp::endpoint endpoint() const;
  /// http://HOST:PORT of the bound listener.
  std::string origin() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vesmoro::app
