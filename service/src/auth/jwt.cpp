/*
 * Signs and checks three-part tokens: a base64url header, payload and HMAC-SHA256 signature joined
 * by dots. Both directions compute the MAC over the text before the second dot, so verifying works
 * on the characters received and never re-serialises JSON. Nothing in the header or payload is
 * decoded until the signature has matched.
 */
#include "auth/jwt.h"

#include <nlohmann/json.hpp>

#include "core/crypto.h"

namespace vesmoro::auth {

namespace {
const std::string& headerSegment() {
  static const std::string h = crypto::base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
  return h;
}
}  // namespace

std::string signAccessToken(const AccessClaims& c, std::string_view key) {
  nlohmann::json payload{{"sub", c.userId}, {"sid", c.sessionId}, {"iat", c.issuedAt}, {"exp", c.expiresAt}};
  const auto signingInput = headerSegment() + "." + crypto::base64UrlEncode(payload.dump());
  return signingInput + "." + crypto::base64UrlEncode(crypto::hmacSha256(key, signingInput));
}

std::optional<AccessClaims> verifyAccessToken(std::string_view token, std::string_view key, std::int64_t now) {
  const auto d1 = token.find('.');
  if (d1 == std::string_view::npos) return std::nullopt;
  const auto d2 = token.find('.', d1 + 1);
  // Exactly two dots are accepted: "a.b" and "a.b.c.d" both stop here.
  if (d2 == std::string_view::npos || token.find('.', d2 + 1) != std::string_view::npos) return std::nullopt;
  const auto signingInput = token.substr(0, d2);
  const auto signature = crypto::base64UrlDecode(token.substr(d2 + 1));
  if (!signature || !crypto::constantTimeEqual(*signature, crypto::hmacSha256(key, signingInput))) return std::nullopt;

  // The signature is ours, but the header still has to say HS256: a token
  // naming another algorithm was not made by this service.
  const auto header = crypto::base64UrlDecode(token.substr(0, d1));
  // For "aa.bbb.cc" d1 is 2 and d2 is 6, so this takes 6 - 2 - 1 = 3 characters from offset 3.
  const auto payload = crypto::base64UrlDecode(token.substr(d1 + 1, d2 - d1 - 1));
  if (!header || !payload) return std::nullopt;
  // With exceptions turned off, malformed JSON gives a discarded value, which is_object() below
  // then refuses.
  const auto h = nlohmann::json::parse(*header, nullptr, false);
  const auto p = nlohmann::json::parse(*payload, nullptr, false);
  if (!h.is_object() || h.value("alg", "") != "HS256" || !p.is_object()) return std::nullopt;
  const auto sub = p.find("sub"), sid = p.find("sid"), exp = p.find("exp"), iat = p.find("iat");
  if (sub == p.end() || !sub->is_string() || !crypto::isUuid(sub->get<std::string>())) return std::nullopt;
  if (exp == p.end() || !exp->is_number()) return std::nullopt;
  AccessClaims c;
  c.userId = sub->get<std::string>();
  // A missing or non-string sid leaves the session id empty instead of failing the token.
  c.sessionId = sid != p.end() && sid->is_string() ? sid->get<std::string>() : std::string();
  c.expiresAt = exp->is_number_integer() ? exp->get<std::int64_t>() : static_cast<std::int64_t>(exp->get<double>());
  c.issuedAt = iat != p.end() && iat->is_number_integer() ? iat->get<std::int64_t>() : 0;
  // The expiry second itself is too late: exp 1000 passes at now 999 and fails at now 1000.
  if (c.expiresAt <= now) return std::nullopt;
  return c;
}

}  // namespace vesmoro::auth
