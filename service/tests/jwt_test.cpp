/*
 * Checks that an access token gives back its claims while valid and is refused in every listed
 * broken form. Tokens come either from signAccessToken or from a local helper that signs arbitrary
 * content, so signature checks and claim checks can be tested apart. Time is passed in as a
 * number, which keeps the expiry cases independent of the real clock.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "auth/jwt.h"
#include "core/crypto.h"

using namespace vesmoro;

namespace {
const std::string kKey = "0123456789abcdef0123456789abcdef";
// Must be a well-formed UUID, since verification refuses any other subject.
const std::string kUser = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";

// Signs any header and payload with a genuine HMAC-SHA256. With the right key the signature holds,
// so a refusal must come from the content.
std::string forge(const nlohmann::json& header, const nlohmann::json& payload, const std::string& key) {
  const auto input = crypto::base64UrlEncode(header.dump()) + "." + crypto::base64UrlEncode(payload.dump());
  return input + "." + crypto::base64UrlEncode(crypto::hmacSha256(key, input));
}
}  // namespace

TEST(Jwt, SignedTokenVerifiesAndCarriesItsClaims) {
  const auto token = auth::signAccessToken({kUser, "session-1", 1000, 2000}, kKey);
  auto claims = auth::verifyAccessToken(token, kKey, 1500);
  ASSERT_TRUE(claims);
  EXPECT_EQ(claims->userId, kUser);
  EXPECT_EQ(claims->sessionId, "session-1");
  EXPECT_EQ(claims->expiresAt, 2000);
  // The client reads exp from the second segment without verifying.
  const auto payload = token.substr(token.find('.') + 1, token.rfind('.') - token.find('.') - 1);
  EXPECT_EQ(nlohmann::json::parse(*crypto::base64UrlDecode(payload))["exp"], 2000);
}

TEST(Jwt, RefusesEveryTokenItDidNotIssueOrThatExpired) {
  const auto good = auth::signAccessToken({kUser, "s", 1000, 2000}, kKey);
  const nlohmann::json hs{{"alg", "HS256"}, {"typ", "JWT"}};
  const nlohmann::json claims{{"sub", kUser}, {"exp", 2000}};
  struct Case {
    const char* name;
    std::string token;
    std::int64_t now;
  };
  std::string tampered = good;
  // Flips the low bit of the payload's second character. For JSON starting with {" that turns 'y'
  // into 'x', still valid base64url, so the signature has to catch it.
  tampered[tampered.find('.') + 2] ^= 1;
  // The expired case uses now equal to exp: a token is already dead at 2000, not from 2001. The
  // "alg none" token ends in a dot, giving it three segments with an empty signature.
  const std::vector<Case> cases{
      {"expired", good, 2000},
      {"other key", auth::signAccessToken({kUser, "s", 1000, 2000}, "another key of enough length!!!"), 1500},
      {"tampered payload", tampered, 1500},
      {"alg none", crypto::base64UrlEncode(R"({"alg":"none"})") + "." + crypto::base64UrlEncode(claims.dump()) + ".", 1500},
      {"alg HS512 header", forge({{"alg", "HS512"}}, claims, kKey), 1500},
      {"sub not a uuid", forge(hs, {{"sub", "admin"}, {"exp", 2000}}, kKey), 1500},
      {"exp missing", forge(hs, {{"sub", kUser}}, kKey), 1500},
      {"exp text", forge(hs, {{"sub", kUser}, {"exp", "2000"}}, kKey), 1500},
      {"two segments", good.substr(0, good.rfind('.')), 1500},
      {"four segments", good + ".x", 1500},
      {"empty", "", 1500},
  };
  for (const auto& c : cases) EXPECT_FALSE(auth::verifyAccessToken(c.token, kKey, c.now)) << c.name;
}
