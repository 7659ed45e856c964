// vesmoro-media: the local media server for voice, camera and screen share.
#include <google/protobuf/stubs/common.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <cstdlib>
#include <iostream>

#include "core/options.h"
#include "room/server.h"
#include "rtc/listener.h"

namespace asio = boost::asio;
using namespace vesmoro::media;

// Exit codes: 2 for bad options or a bad listen address, 1 when the port cannot be opened, and 0
// after a plain message or a normal stop.
int main(int argc, char** argv) {
  GOOGLE_PROTOBUF_VERIFY_VERSION;
  const auto parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc),
                                   [](const char* name) -> const char* { return std::getenv(name); });
  if (!parsed.options) {
    (parsed.failed ? std::cerr : std::cout) << parsed.message;
    return parsed.failed ? 2 : 0;
  }
  const auto& o = *parsed.options;
  // One thread runs the handlers, which is why the room state is kept without locks.
  asio::io_context io(1);

  ServerOptions so;
  so.janus = o.janus;
  MediaServer server(io, so);
  rtc::Context ctx{server, o.api};
  auto listener = std::make_shared<rtc::Listener>(io, ctx);
  std::string error;
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(o.host, ec);
  if (ec) {
    std::cerr << "vesmoro-media: bad listen address " << o.host << "\n";
    return 2;
  }
  // The port is opened before server.start launches Janus, so an address already in use ends the
  // program with no child process running.
  if (!listener->open({address, o.port}, error)) {
    std::cerr << "vesmoro-media: cannot listen on " << o.host << ":" << o.port << ": " << error << "\n";
    return 1;
  }

  asio::signal_set stopSignals(io, SIGINT, SIGTERM);
  stopSignals.async_wait([&](const boost::system::error_code&, int) {
    server.stop();
    io.stop();
  });

  // The lambda's own copy of listener keeps it alive, and run is called even when ok is false.
  server.start([&, listener](bool ok) {
    if (!ok) std::cerr << "vesmoro-media: janus did not start; joins are refused until it does" << std::endl;
    listener->run();
    const auto at = listener->local();
    std::cout << "listening on http://" << at.address().to_string() << ":" << at.port() << std::endl;
  });
  io.run();
  // After a signal this returns at once because stopping_ is already set; it does its work when
  // run ended in another way.
  server.stop();
  return 0;
}
