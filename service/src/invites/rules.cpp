/*
 * Decides whether an invite still works, checks the lifetime asked for a new one, and makes and
 * cleans invite codes, using only its arguments and OpenSSL randomness.
 */
#include "invites/rules.h"

#include <openssl/rand.h>

#include "http/json_fields.h"

namespace vesmoro::invites {

Usability usability(const std::optional<std::int64_t>& expiresAt, const std::optional<std::int64_t>& maxUses,
                    std::int64_t useCount, std::int64_t nowMs) {
  // The end itself is too late: with expiresAt 1000, a nowMs of 1000 is expired. This test comes
  // first, so an invite that is also used up reports Expired.
  if (expiresAt && *expiresAt <= nowMs) return Usability::Expired;
  if (maxUses && useCount >= *maxUses) return Usability::UsedUp;
  return Usability::Usable;
}

Lifetime lifetime(const std::optional<std::int64_t>& expiresInHours, const std::optional<bool>& isUnlimited) {
  // Unlimited together with a number of hours contradicts itself, so ok is false.
  if (isUnlimited.value_or(false)) return {!expiresInHours.has_value(), std::nullopt};
  if (!expiresInHours) return {false, std::nullopt};
  if (*expiresInHours < 1 || *expiresInHours > 168) return {false, std::nullopt};
  return {true, static_cast<int>(*expiresInHours)};
}

std::string newCode() {
  static constexpr char kAlphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  // Without the closing NUL this is 57; 256 % 57 is 28, so bytes 228 to 255 are drawn again.
  constexpr std::size_t kSize = sizeof(kAlphabet) - 1;
  std::string code;
  while (code.size() < 10) {
    unsigned char byte = 0;
    if (RAND_bytes(&byte, 1) != 1) throw std::runtime_error("no randomness for invite codes");
    // Rejection sampling keeps every character equally likely.
    if (byte >= 256 - (256 % kSize)) continue;
    code.push_back(kAlphabet[byte % kSize]);
  }
  return code;
}

std::string normaliseCode(const std::string& raw) {
  auto code = http::trimmed(raw);
  std::size_t start = 0;
  while (start < code.size() && code[start] == '/') ++start;
  code = code.substr(start);
  // One other character voids the whole code: "/Ab-1" gives "Ab-1", but "Ab/1" gives "".
  for (unsigned char ch : code)
    if (!(std::isalnum(ch) || ch == '-' || ch == '_')) return "";
  return code;
}

}  // namespace vesmoro::invites
