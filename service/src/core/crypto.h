#pragma once
// Small wrappers over OpenSSL: random bytes, digests, HMAC, encodings.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesmoro::crypto {

std::string randomBytes(std::size_t count);
/// Random token text safe for URLs (base64url of `bytes` random bytes).
std::string randomToken(std::size_t bytes = 32);
std::string newUuid();
bool isUuid(std::string_view text);

std::string sha256(std::string_view data);  // raw 32 bytes
std::string sha256Hex(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);  // raw 32 bytes
bool constantTimeEqual(std::string_view a, std::string_view b);

std::string toHex(std::string_view bytes);
std::string base64UrlEncode(std::string_view bytes);
std::optional<std::string> base64UrlDecode(std::string_view text);
std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace vesmoro::crypto
