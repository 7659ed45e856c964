/*
 * Turns command-line arguments, environment variables and a JSON secrets file into the media
 * server's options. parseOptions reads flags first, fills a missing key or secret from the
 * environment, and turns to the secrets file only if both are still empty. The environment is
 * reached through the getenv function passed in, so callers can supply their own. Bad input yields
 * no options, only a message followed by the usage text.
 */
#include "core/options.h"

#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace vesmoro::media {

namespace {
constexpr const char* kUsage =
    "usage: vesmoro-media [options]\n"
    "  --listen HOST:PORT         signalling address (default 127.0.0.1:7880)\n"
    "  --api-key KEY              API key that access tokens must be issued by\n"
    "  --api-secret SECRET        secret they are signed with\n"
    "  --secrets-file FILE        read the key pair from the chat service's secrets file\n"
    "                             (default $XDG_DATA_HOME/vesmoro-service/secrets.json)\n"
    "  --janus PATH               Janus executable (default janus)\n"
    "  --janus-rtp-ports MIN-MAX  Janus's RTP port range (default 20000-40000)\n"
    "  --janus-ice-enforce LIST   interfaces or addresses Janus may use for ICE\n"
    "  --janus-debug-level N      Janus log level 0-7 (default 3)\n"
    "  --janus-keepalive-seconds N  keep-alive period of the Janus session; no answer\n"
    "                             within it means Janus hangs and is restarted (default 10)\n";

// The final true marks an error; --help returns the same shape with false.
ParsedOptions fail(const std::string& message) { return {std::nullopt, message + "\n" + kUsage, true}; }

bool parsePort(std::string_view text, std::uint16_t& out) {
  unsigned value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The pointer test refuses trailing text, so "80x" fails although 80 was read. out is written
  // only on success.
  if (ec != std::errc() || ptr != text.data() + text.size() || value == 0 || value > 65535) return false;
  out = static_cast<std::uint16_t>(value);
  return true;
}

bool validPortRange(const std::string& text) {
  const auto dash = text.find('-');
  std::uint16_t lo = 0, hi = 0;
  // Splits at the first dash: "1-2-3" fails because "2-3" is not a port, and "40000-20000" fails
  // the order test.
  return dash != std::string::npos && parsePort(std::string_view(text).substr(0, dash), lo) &&
         parsePort(std::string_view(text).substr(dash + 1), hi) && lo <= hi;
}
}  // namespace

std::filesystem::path defaultSecretsFile(const char* (*getenv)(const char*)) {
  // An empty XDG_DATA_HOME counts as unset. Without a usable HOME either, the path below becomes
  // relative to the working directory.
  if (const char* xdg = getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "vesmoro-service" / "secrets.json";
  const char* home = getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "vesmoro-service" / "secrets.json";
}

std::optional<ApiKey> readSecretsFile(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = "cannot read " + file.string();
    return std::nullopt;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  // With exceptions off, malformed JSON gives a discarded value that is not an object, so it gets
  // the same error as missing fields.
  const auto j = nlohmann::json::parse(ss.str(), nullptr, false);
  if (!j.is_object() || !j.contains("voiceApiKey") || !j.contains("voiceApiSecret") || !j["voiceApiKey"].is_string() ||
      !j["voiceApiSecret"].is_string()) {
    error = file.string() + " holds no voiceApiKey and voiceApiSecret";
    return std::nullopt;
  }
  ApiKey k{j["voiceApiKey"].get<std::string>(), j["voiceApiSecret"].get<std::string>()};
  if (k.key.empty() || k.secret.size() < 16) {
    error = file.string() + " holds an empty or short voice key pair";
    return std::nullopt;
  }
  return k;
}

ParsedOptions parseOptions(const std::vector<std::string>& args, const char* (*getenv)(const char*)) {
  Options o;
  std::string secretsFile;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& a = args[i];
    if (a == "--help" || a == "-h") return {std::nullopt, kUsage, false};
    // Every option except help takes a value, so a last argument standing alone is refused before
    // its name is examined.
    if (i + 1 >= args.size()) return fail("unknown option or missing value: " + a);
    // The value is taken whatever it looks like: "--api-key --help" sets the key to "--help".
    const auto& v = args[++i];
    if (a == "--listen") {
      // The last colon separates the port, so "[::1]:7880" gives host "[::1]", brackets included,
      // and port 7880.
      const auto colon = v.rfind(':');
      if (colon == std::string::npos || colon == 0 || !parsePort(std::string_view(v).substr(colon + 1), o.port))
        return fail("--listen needs HOST:PORT");
      o.host = v.substr(0, colon);
    } else if (a == "--api-key") {
      o.api.key = v;
    } else if (a == "--api-secret") {
      o.api.secret = v;
    } else if (a == "--secrets-file") {
      secretsFile = v;
    } else if (a == "--janus") {
      o.janus.executable = v;
    } else if (a == "--janus-rtp-ports") {
      if (!validPortRange(v)) return fail("--janus-rtp-ports needs MIN-MAX");
      o.janus.rtpPortRange = v;
    } else if (a == "--janus-ice-enforce") {
      if (v.find('"') != std::string::npos || v.find('\n') != std::string::npos) return fail("--janus-ice-enforce: bad list");
      o.janus.iceEnforceList = v;
    } else if (a == "--janus-debug-level") {
      // The length test comes first, so "10" is refused and the subtraction below yields 0 to 7.
      if (v.size() != 1 || v[0] < '0' || v[0] > '7') return fail("--janus-debug-level needs 0-7");
      o.janus.debugLevel = v[0] - '0';
    } else if (a == "--janus-keepalive-seconds") {
      unsigned seconds = 0;
      auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), seconds);
      // The whole value must be a number, so "10s" is refused, as are 0 and 26.
      if (ec != std::errc() || ptr != v.data() + v.size() || seconds < 1 || seconds > 25)
        return fail("--janus-keepalive-seconds needs 1-25");
      o.janus.keepAliveSeconds = static_cast<int>(seconds);
    } else {
      return fail("unknown option: " + a);
    }
  }
  // Flags win over the environment, and each half is filled separately: the key may come from a
  // flag and the secret from a variable.
  if (o.api.key.empty())
    if (const char* k = getenv("VESMORO_MEDIA_API_KEY"); k) o.api.key = k;
  if (o.api.secret.empty())
    if (const char* s = getenv("VESMORO_MEDIA_API_SECRET"); s) o.api.secret = s;
  // Half a pair is refused here rather than completed from the secrets file, which could join a
  // key to a secret that does not belong to it.
  if (o.api.key.empty() != o.api.secret.empty()) return fail("give both the API key and the API secret, or neither");
  if (o.api.key.empty()) {
    std::string error;
    // A --secrets-file path replaces the default location, and neither is read when a pair was
    // already given.
    auto fromFile = readSecretsFile(secretsFile.empty() ? defaultSecretsFile(getenv) : std::filesystem::path(secretsFile), error);
    if (!fromFile) return fail("no API key pair: " + error + " (start vesmoro-service once, or pass --api-key and --api-secret)");
    o.api = *fromFile;
  }
  return {o, {}, false};
}

}  // namespace vesmoro::media
