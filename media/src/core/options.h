#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/token.h"
#include "janus/process.h"

namespace vesmoro::media {

struct Options {
  std::string host = "127.0.0.1";
  std::uint16_t port = 7880;
  ApiKey api;
  janus::ProcessOptions janus;
};

struct ParsedOptions {
  std::optional<Options> options;
  std::string message;  // usage or the error, for the terminal
  bool failed = false;
};

/// Reads the command line. The key pair comes from --api-key/--api-secret,
/// else VESMORO_MEDIA_API_KEY/VESMORO_MEDIA_API_SECRET, else the local chat
/// service's secrets file (--secrets-file, default in its data folder).
ParsedOptions parseOptions(const std::vector<std::string>& args, const char* (*getenv)(const char*));

/// The secrets file the local chat service writes on its first start.
std::filesystem::path defaultSecretsFile(const char* (*getenv)(const char*));

/// The voice key pair of such a file; nullopt when it is missing or lacks them.
std::optional<ApiKey> readSecretsFile(const std::filesystem::path& file, std::string& error);

}  // namespace vesmoro::media
