/*
 * Turns the command line into Options, or into a message and an error flag when the program should
 * stop. parseOptions walks the arguments once from left to right and returns at the first help
 * flag or bad value, so later arguments are then not looked at. A repeated single-value option
 * overwrites the earlier one, while origins add up. The data folder falls back to the environment
 * only after the loop, when no option set it.
 */
#include "app/options.h"

#include <charconv>
#include <cstdlib>

namespace vesmoro::app {

namespace {
constexpr const char* kUsage =
    "Usage: vesmoro-service [options]\n"
    "  --listen HOST:PORT        address to serve on (default 127.0.0.1:5080; port 0 picks a free one)\n"
    "  --data-dir DIR            database, uploads and signing secrets (default $XDG_DATA_HOME/vesmoro-service)\n"
    "  --demo-data               fill an empty data folder with demo users, a server and messages\n"
    "  --access-token-ttl SEC    access token lifetime in seconds (default 900)\n"
    "  --allow-private-fetch     let link previews fetch loopback and private addresses (tests only)\n"
    "  --web-root DIR            serve a built client at / (unknown paths fall back to index.html)\n"
    "  --allow-origin ORIGIN     another browser origin allowed to call the API (repeatable)\n"
    "  --media-url URL           media server named in voice tickets (default ws://127.0.0.1:7880)\n"
    "  --voice-grace-seconds SEC how long a user stays in voice after their last hub connection closes (default 5)\n"
    "  --upload-cleanup-seconds SEC  how long an upload nothing uses is kept after its upload window (default 86400)\n";

// Accepts the text only if the whole of it is a number that fits T. from_chars skips no spaces and
// takes no plus sign, so "80x", " 80" and an empty string fail, as does a value too large for T.
template <class T>
bool parseNumber(const std::string& text, T& out) {
  const auto* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

ParsedOptions fail(std::string message) { return {std::nullopt, std::move(message) + "\n" + kUsage, true}; }
}  // namespace

std::filesystem::path defaultDataDir() {
  // An empty variable counts as unset, here and for HOME. Without either, the folder is placed
  // under the current directory.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "vesmoro-service";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "vesmoro-service";
}

ParsedOptions parseOptions(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& a = args[i];
    // Takes the next argument as the option's value and moves i past it, so the loop doesn't read
    // it as an option. Returns false when the option came last.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") return {std::nullopt, kUsage, false};
    if (a == "--demo-data") {
      o.demoData = true;
    } else if (a == "--allow-private-fetch") {
      o.allowPrivateFetch = true;
    } else if (a == "--listen") {
      if (!value(v)) return fail("--listen needs HOST:PORT");
      // The last colon splits host from port, so an IPv6 host keeps its own colons: "[::1]:5080"
      // gives "[::1]" and 5080. A colon at position 0 means the host is missing.
      const auto colon = v.rfind(':');
      if (colon == std::string::npos || colon == 0) return fail("--listen needs HOST:PORT");
      // Parsed as unsigned rather than 16 bits wide, so that 70000 reaches the range check before
      // the cast narrows it.
      unsigned port = 0;
      if (!parseNumber(v.substr(colon + 1), port) || port > 65535) return fail("--listen: bad port");
      o.host = v.substr(0, colon);
      // The listener gets the bare address, "::1" for "[::1]".
      if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']') o.host = o.host.substr(1, o.host.size() - 2);
      o.port = static_cast<std::uint16_t>(port);
    } else if (a == "--data-dir") {
      if (!value(v) || v.empty()) return fail("--data-dir needs a folder");
      o.dataDir = v;
    } else if (a == "--access-token-ttl") {
      if (!value(v) || !parseNumber(v, o.accessTokenTtlSeconds) || o.accessTokenTtlSeconds < 1)
        return fail("--access-token-ttl needs a positive number of seconds");
    } else if (a == "--web-root") {
      if (!value(v) || v.empty()) return fail("--web-root needs a folder");
      o.webRoot = v;
    } else if (a == "--allow-origin") {
      if (!value(v) || v.empty()) return fail("--allow-origin needs an origin");
      while (!v.empty() && v.back() == '/') v.pop_back();
      // Browsers send the Origin header without a trailing slash, hence the trimming before it is
      // stored.
      o.extraOrigins.push_back(v);
    } else if (a == "--media-url") {
      // rfind with position 0 is a prefix test.
      if (!value(v) || (v.rfind("ws://", 0) != 0 && v.rfind("wss://", 0) != 0))
        return fail("--media-url needs a ws:// or wss:// address");
      o.mediaUrl = v;
    } else if (a == "--voice-grace-seconds") {
      if (!value(v) || !parseNumber(v, o.voiceGraceSeconds) || o.voiceGraceSeconds < 0)
        return fail("--voice-grace-seconds needs a number of seconds (0 or more)");
    } else if (a == "--upload-cleanup-seconds") {
      if (!value(v) || !parseNumber(v, o.uploadCleanupSeconds) || o.uploadCleanupSeconds < 0)
        return fail("--upload-cleanup-seconds needs a number of seconds (0 or more)");
    } else {
      return fail("unknown option: " + a);
    }
  }
  if (o.dataDir.empty()) o.dataDir = defaultDataDir();
  return {o, {}, false};
}

}  // namespace vesmoro::app
