#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vesmoro::app {

struct Options {
  std::string host = "127.0.0.1";
  std::uint16_t port = 5080;
  std::filesystem::path dataDir;
  bool demoData = false;
  int accessTokenTtlSeconds = 900;
  bool allowPrivateFetch = false;
  std::optional<std::filesystem::path> webRoot;
  std::vector<std::string> extraOrigins;  // --allow-origin, repeatable
  std::string mediaUrl = "ws://127.0.0.1:7880";  // --media-url: where voice tickets send clients
  int voiceGraceSeconds = 5;          // --voice-grace-seconds: voice outlives the last hub connection this long
  int uploadCleanupSeconds = 86400;   // --upload-cleanup-seconds: unattached uploads kept after their window
};

struct ParsedOptions {
  std::optional<Options> options;  // none: stop (help shown or an error)
  std::string message;             // help text or the error
  bool isError = false;
};

ParsedOptions parseOptions(const std::vector<std::string>& args);
/// $XDG_DATA_HOME/vesmoro-service, else ~/.local/share/vesmoro-service.
std::filesystem::path defaultDataDir();

}  // namespace vesmoro::app
