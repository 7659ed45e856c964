#pragma once
#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace vesmoro::media::janus {

struct ProcessOptions {
  std::string executable = "janus";
  std::string rtpPortRange = "20000-40000";
  std::string iceEnforceList;  // empty: Janus picks the interfaces
  std::filesystem::path pluginDir = "/usr/lib/x86_64-linux-gnu/janus";
  int debugLevel = 3;
  /// How often the Janus session is kept alive; a keep-alive left unanswered
  /// this long again means Janus hangs, and it is then treated as lost.
  int keepAliveSeconds = 10;
};

/// The generated Janus configuration files, name -> content. Only the VideoRoom
/// plugin and the WebSocket transport are loaded; the transport binds loopback
/// and its admin side stays off.
std::map<std::string, std::string> configuration(const ProcessOptions& o, const std::filesystem::path& dir,
                                                 std::uint16_t wsPort);

/// Runs Janus as our child with a generated configuration in a private folder.
class Process {
 public:
  Process(boost::asio::io_context& io, ProcessOptions options);
  ~Process();

  /// Writes the configuration and starts Janus on a fresh loopback port.
  bool start(std::string& error);
  /// Ends Janus (TERM, then KILL) and waits for it.
  void stop();
  std::uint16_t wsPort() const { return wsPort_; }
  pid_t pid() const { return pid_; }

  /// Janus ended without stop() being called.
  std::function<void(int status)> onExit;

 private:
  void watch();

  boost::asio::io_context& io_;
  ProcessOptions options_;
  boost::asio::signal_set child_;
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  std::uint16_t wsPort_ = 0;
};

}  // namespace vesmoro::media::janus
