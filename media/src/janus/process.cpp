/*
 * Runs Janus as a child process with a configuration generated for it. start() builds a temporary
 * folder with links to two modules, picks a port, writes the files and forks; watch() then waits
 * for SIGCHLD and reports an unexpected end through onExit. stop() ends the child and removes the
 * folder. pid_ ties these together: above 0 a child is running, and stop() resets it first so that
 * watch() does not report a wanted end.
 */
#include "janus/process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>
#include <vector>

namespace vesmoro::media::janus {

namespace fs = std::filesystem;

namespace {
// Binds to port 0 so that the kernel picks a free one, reads it back and closes the socket to let
// Janus bind it. Returns 0 on failure.
std::uint16_t freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  std::uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

// A folder that holds links to just the modules we want Janus to load, so that
// every other plugin and transport stays unloaded whatever is installed.
void linkModule(const fs::path& from, const fs::path& toDir) {
  fs::create_directories(toDir);
  std::error_code ec;
  fs::create_symlink(from, toDir / from.filename(), ec);
}
}  // namespace

// Only builds the texts; start() writes them. An empty iceEnforceList leaves its line out
// entirely.
std::map<std::string, std::string> configuration(const ProcessOptions& o, const fs::path& dir, std::uint16_t wsPort) {
  std::string nat = "nat: {\n  nice_debug = false\n  full_trickle = false\n  ignore_mdns = false\n";
  if (!o.iceEnforceList.empty()) nat += "  ice_enforce_list = \"" + o.iceEnforceList + "\"\n";
  nat += "}\n";
  std::map<std::string, std::string> files;
  // Every module folder points into dir, so Janus sees just what start() linked there; the events
  // and loggers folders stay empty.
  files["janus.jcfg"] =
      "general: {\n"
      "  configs_folder = \"" + (dir / "conf").string() + "\"\n"
      "  plugins_folder = \"" + (dir / "plugins").string() + "\"\n"
      "  transports_folder = \"" + (dir / "transports").string() + "\"\n"
      "  events_folder = \"" + (dir / "events").string() + "\"\n"
      "  loggers_folder = \"" + (dir / "loggers").string() + "\"\n"
      "  debug_level = " + std::to_string(o.debugLevel) + "\n"
      "  admin_secret = \"\"\n"
      "  protected_folders = []\n"
      "  session_timeout = 60\n"
      "  server_name = \"vesmoro-media\"\n"
      "}\n"
      "media: {\n  rtp_port_range = \"" + o.rtpPortRange + "\"\n}\n" + nat +
      "events: {\n  broadcast = false\n}\n";
  files["janus.plugin.videoroom.jcfg"] = "general: {\n  string_ids = false\n}\n";
  files["janus.transport.websockets.jcfg"] =
      "general: {\n"
      "  json = \"compact\"\n"
      "  ws = true\n"
      "  ws_port = " + std::to_string(wsPort) + "\n"
      "  ws_ip = \"127.0.0.1\"\n"
      "  wss = false\n"
      "}\n"
      "admin: {\n  admin_ws = false\n  admin_wss = false\n}\n";
  return files;
}

// SIGCHLD is registered here, before any fork, so even a child that ends at once is noticed.
Process::Process(boost::asio::io_context& io, ProcessOptions options)
    : io_(io), options_(std::move(options)), child_(io, SIGCHLD) {}

Process::~Process() { stop(); }

// True means the fork worked, not that Janus is listening yet. If the program cannot be run, the
// child exits with 127 and that reaches onExit.
bool Process::start(std::string& error) {
  // A later start() without a stop() in between reuses the folder and its links.
  if (dir_.empty()) {
    // A writable array, because mkdtemp() replaces the X characters in place.
    char tmpl[] = "/tmp/vesmoro-janus-XXXXXX";
    if (!::mkdtemp(tmpl)) {
      error = "cannot create a folder for the Janus configuration";
      return false;
    }
    dir_ = tmpl;
    linkModule(options_.pluginDir / "plugins" / "libjanus_videoroom.so", dir_ / "plugins");
    linkModule(options_.pluginDir / "transports" / "libjanus_websockets.so", dir_ / "transports");
    fs::create_directories(dir_ / "events");
    fs::create_directories(dir_ / "loggers");
    fs::create_directories(dir_ / "conf");
  }
  wsPort_ = freeLoopbackPort();
  // Rewritten on every start since the port changes. Each temporary stream closes at the end of
  // its statement, so the files are complete before the fork.
  for (const auto& [name, text] : configuration(options_, dir_, wsPort_)) std::ofstream(dir_ / "conf" / name) << text;
  const std::string config = (dir_ / "conf" / "janus.jcfg").string();
  const std::string configs = (dir_ / "conf").string();
  // Taken before the fork for the child to compare with.
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0) {
    error = "cannot start Janus";
    return false;
  }
  if (pid_ == 0) {
    // Janus must not outlive us, even when we are killed.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl() took effect, no signal would follow; a changed parent pid
    // reveals that case.
    if (::getppid() != parent) ::_exit(1);
    // Janus runs in its private folder, so whatever it leaves behind (a core
    // dump when it trips over its own teardown of live calls) goes with it.
    if (::chdir(dir_.c_str()) != 0) ::_exit(1);
    const int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) ::dup2(devnull, 0);
    ::dup2(2, 1);  // Janus logs go to our stderr, never mixed into our stdout lines
    ::execlp(options_.executable.c_str(), options_.executable.c_str(), "-C", config.c_str(), "-F", configs.c_str(),
             "-o", static_cast<char*>(nullptr));
    // Reached only when execlp() failed. _exit() then leaves without running the exit handlers
    // copied from the parent.
    std::cerr << "cannot run " << options_.executable << "\n";
    ::_exit(127);
  }
  std::cerr << "janus started pid " << pid_ << " ws port " << wsPort_ << std::endl;
  watch();
  return true;
}

void Process::watch() {
  child_.async_wait([this](const boost::system::error_code& ec, int) {
    // Destroying child_ cancels the wait, so this test has to come before any member is touched.
    if (ec) return;
    if (pid_ > 0) {
      int status = 0;
      // SIGCHLD may concern another child, so only our pid is asked for, without blocking.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // Cleared before the callback, so pid() already reads -1 inside onExit.
        pid_ = -1;
        if (onExit) onExit(status);
      }
    }
    watch();
  });
}

// Blocks the calling thread until the child is gone; does nothing when none is running.
void Process::stop() {
  if (pid_ <= 0) return;
  const pid_t pid = pid_;
  pid_ = -1;
  ::kill(pid, SIGTERM);
  // Polls every 100 ms. The 50th try comes after about 4.9 seconds; if Janus still runs then, it
  // is killed and reaped with a blocking wait.
  for (int i = 0; i < 50; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      if (WIFSIGNALED(status)) std::cerr << "janus ended by signal " << WTERMSIG(status) << " while stopping" << std::endl;
      break;
    }
    if (i == 49) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!dir_.empty()) {
    std::error_code ec;
    // Removes the links themselves, not the installed modules they point to. Clearing dir_ makes
    // the next start() build a new folder.
    fs::remove_all(dir_, ec);
    dir_.clear();
  }
}

}  // namespace vesmoro::media::janus
