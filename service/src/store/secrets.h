#pragma once
#include <filesystem>
#include <string>

namespace vesmoro::store {

/// Keys generated on first start and kept in the data folder (mode 0600).
struct Secrets {
  std::string jwtKey;         // HMAC-SHA256 key of access tokens
  std::string storageKey;     // signs upload policies and file access URLs
  std::string voiceApiKey;    // for the voice server's tokens
  std::string voiceApiSecret;
};

/// Reads <dir>/secrets.json, creating it with fresh random keys when missing.
Secrets loadOrCreateSecrets(const std::filesystem::path& dir);

}  // namespace vesmoro::store
