/*
 * Checks join tokens from signature to publish rights, and the Base64 URL coding used to build one
 * by hand. The token tests start from one valid set of claims, alter it, sign it with a shared key
 * and pass it to the verifier with a fixed time, so results do not depend on when they run. The
 * answer is a variant: a grant with room, identity and rights, or an error with a status and a
 * message.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/token.h"

using namespace vesmoro::media;
using nlohmann::json;

namespace {
const ApiKey kApi{"APIkey1", "a-secret-of-at-least-32-bytes-long!!"};
// Passed as the current time, which makes the limits exact: an exp of kNow - 1 is one second too
// old, and the default leaves 600 seconds.
constexpr std::int64_t kNow = 1'800'000'000;

// The argument replaces the whole video object and is not merged with the default, so passing just
// a room leaves roomJoin out.
json claims(json video = {{"roomJoin", true}, {"room", "voice-1"}}) {
  return {{"iss", kApi.key}, {"sub", "user-1"}, {"name", "Ada"}, {"exp", kNow + 600}, {"nbf", kNow - 5},
          {"video", std::move(video)}};
}

std::string mint(const json& c, const std::string& secret = kApi.secret) { return signToken(c.dump(), secret); }
}  // namespace

TEST(Token, AcceptedTokenCarriesTheGrant) {
  auto result = verifyJoinToken(mint(claims()), kApi, kNow, std::string_view("voice-1"));
  // The streamed message is evaluated only when the assertion fails, so std::get does not throw
  // for an accepted token.
  ASSERT_TRUE(std::holds_alternative<JoinGrant>(result)) << std::get<TokenError>(result).message;
  const auto& g = std::get<JoinGrant>(result);
  EXPECT_EQ(g.room, "voice-1");
  EXPECT_EQ(g.identity, "user-1");
  EXPECT_EQ(g.name, "Ada");
  EXPECT_TRUE(g.mayPublish(livekit::MICROPHONE));
  EXPECT_TRUE(g.mayPublish(livekit::SCREEN_SHARE));
}

TEST(Token, RefusedTokens) {
  auto tampered = mint(claims());
  // Alters the second to last character, because the last one in unpadded Base64 can hold unused
  // bits and a change there might decode to the same bytes. Choosing between A and B makes sure
  // that the character really differs.
  tampered[tampered.size() - 2] = tampered[tampered.size() - 2] == 'A' ? 'B' : 'A';
  auto expired = claims();
  expired["exp"] = kNow - 1;
  auto noExpiry = claims();
  noExpiry.erase("exp");
  auto otherIssuer = claims();
  otherIssuer["iss"] = "someone-else";
  auto noIdentity = claims();
  noIdentity.erase("sub");
  auto notYet = claims();
  notYet["nbf"] = kNow + 3600;
  // Three parts with an empty signature after the last dot. The claims are valid, so the refusal
  // can come only from the header or the missing signature.
  const std::string unsignedToken = base64UrlEncode(R"({"alg":"none"})") + "." + base64UrlEncode(claims().dump()) + ".";

  struct Case {
    const char* name;
    std::string token;
    std::optional<std::string_view> room;
    // 401 is expected when the token does not prove itself, by signature, issuer, time or shape;
    // 403 when it does but lacks the identity, the join right or the wanted room.
    int status;
  } cases[] = {
      {"other room", mint(claims()), std::string_view("voice-2"), 403},
      {"bad signature", mint(claims(), "another-secret-another-secret-xx"), std::nullopt, 401},
      {"tampered signature", tampered, std::nullopt, 401},
      {"expired", mint(expired), std::nullopt, 401},
      {"no expiry", mint(noExpiry), std::nullopt, 401},
      {"other issuer", mint(otherIssuer), std::nullopt, 401},
      {"not valid yet", mint(notYet), std::nullopt, 401},
      {"alg none", unsignedToken, std::nullopt, 401},
      {"no identity", mint(noIdentity), std::nullopt, 403},
      {"no join grant", mint(claims({{"room", "voice-1"}})), std::nullopt, 403},
      {"no room", mint(claims({{"roomJoin", true}})), std::nullopt, 403},
      {"garbage", "not.a.token", std::nullopt, 401},
      {"two parts", "abc.def", std::nullopt, 401},
      {"empty", "", std::nullopt, 401},
  };
  for (const auto& c : cases) {
    // With nullopt the room is not compared; only the first row asks for a room, voice-2 against
    // the token's voice-1.
    auto result = verifyJoinToken(c.token, kApi, kNow, c.room);
    ASSERT_TRUE(std::holds_alternative<TokenError>(result)) << c.name;
    EXPECT_EQ(std::get<TokenError>(result).status, c.status) << c.name;
    EXPECT_FALSE(std::get<TokenError>(result).message.empty()) << c.name;
  }
}

TEST(Token, PublishGrants) {
  // The rows fix how the two claims combine: canPublish false denies all three sources, a source
  // list allows just what it names, and leaving both out allows everything. A list with only
  // unknown names must allow nothing and not count as absent.
  struct Case {
    const char* name;
    json video;
    bool microphone, camera, screen;
  } cases[] = {
      {"no publish grant", {{"roomJoin", true}, {"room", "r"}, {"canPublish", false}}, false, false, false},
      {"microphone only",
       {{"roomJoin", true}, {"room", "r"}, {"canPublish", true}, {"canPublishSources", {"microphone"}}},
       true, false, false},
      {"screen share sources",
       {{"roomJoin", true}, {"room", "r"}, {"canPublishSources", {"screen_share", "screen_share_audio"}}},
       false, false, true},
      {"unknown sources only", {{"roomJoin", true}, {"room", "r"}, {"canPublishSources", {"hologram"}}}, false, false, false},
      {"absent means allowed", {{"roomJoin", true}, {"room", "r"}}, true, true, true},
  };
  for (const auto& c : cases) {
    auto result = verifyJoinToken(mint(claims(c.video)), kApi, kNow);
    ASSERT_TRUE(std::holds_alternative<JoinGrant>(result)) << c.name;
    const auto& g = std::get<JoinGrant>(result);
    EXPECT_EQ(g.mayPublish(livekit::MICROPHONE), c.microphone) << c.name;
    EXPECT_EQ(g.mayPublish(livekit::CAMERA), c.camera) << c.name;
    EXPECT_EQ(g.mayPublish(livekit::SCREEN_SHARE), c.screen) << c.name;
  }
}

TEST(Token, Base64UrlRoundTripsEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // Lengths 0 to 4 cover the empty text and each remainder modulo 3, where the last Base64 group
  // is short. Only length 256 includes the byte 255.
  for (std::size_t len : {0u, 1u, 2u, 3u, 4u, 255u, 256u}) {
    const auto part = all.substr(0, len);
    EXPECT_EQ(base64UrlDecode(base64UrlEncode(part)), part) << len;
  }
  EXPECT_FALSE(base64UrlDecode("a*b").has_value());
}
