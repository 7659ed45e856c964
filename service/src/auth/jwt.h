#pragma once
// Access tokens: HS256 JSON Web Tokens with sub (user id), sid (session id), iat, exp.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesmoro::auth {

struct AccessClaims {
  std::string userId;
  std::string sessionId;
  std::int64_t issuedAt = 0;
  std::int64_t expiresAt = 0;
};

std::string signAccessToken(const AccessClaims& claims, std::string_view key);
/// Verifies signature, algorithm (HS256 only), shape of sub and exp > now.
std::optional<AccessClaims> verifyAccessToken(std::string_view token, std::string_view key, std::int64_t nowSeconds);

}  // namespace vesmoro::auth
