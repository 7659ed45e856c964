/*
 * Signs and checks HS256 access tokens of the form header.payload.signature, each part in
 * base64url. verifyJoinToken() splits the text, checks algorithm and signature, and only then
 * parses the claims for issuer and time limits; grantFromClaims() turns what is left into a
 * JoinGrant. Failures up to the time limits give 401, a token that passes them but lacks the
 * needed rights gives 403. No state is kept between calls, and the current time is passed in by
 * the caller.
 */
#include "core/token.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <nlohmann/json.hpp>

namespace vesmoro::media {

namespace {
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Returns the raw 32 digest bytes, not hex, so the result may contain zero bytes and its length
// must come from size().
std::string hmacSha256(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out, &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

TokenError unauthorized(std::string message) { return {401, std::move(message)}; }

std::optional<livekit::TrackSource> sourceFromName(const std::string& name) {
  if (name == "camera") return livekit::CAMERA;
  if (name == "microphone") return livekit::MICROPHONE;
  if (name == "screen_share") return livekit::SCREEN_SHARE;
  if (name == "screen_share_audio") return livekit::SCREEN_SHARE_AUDIO;
  return std::nullopt;
}

// A missing key and a value of another type both give the fallback, so roomJoin has to be a JSON
// true.
bool flag(const nlohmann::json& grant, const char* key, bool fallback) {
  auto it = grant.find(key);
  return it != grant.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::string text(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Expects claims whose signature has already been checked; it looks at rights only. Room and
// identity are required, while name and metadata may be empty.
TokenResult grantFromClaims(const nlohmann::json& claims, std::optional<std::string_view> pinnedRoom) {
  auto video = claims.find("video");
  if (video == claims.end() || !video->is_object()) return TokenError{403, "token has no video grant"};
  if (!flag(*video, "roomJoin", false)) return TokenError{403, "token does not grant joining a room"};
  JoinGrant g;
  g.room = text(*video, "room");
  if (g.room.empty()) return TokenError{403, "token names no room"};
  if (pinnedRoom && *pinnedRoom != g.room) return TokenError{403, "token is for another room"};
  g.identity = text(claims, "sub");
  if (g.identity.empty()) return TokenError{403, "token has no identity"};
  g.name = text(claims, "name");
  g.metadata = text(claims, "metadata");
  // Absent permissions mean allowed, as the protocol's tokens define them.
  g.canPublish = flag(*video, "canPublish", true);
  g.canSubscribe = flag(*video, "canSubscribe", true);
  g.canPublishData = flag(*video, "canPublishData", true);
  if (auto it = video->find("canPublishSources"); it != video->end() && it->is_array()) {
    for (const auto& s : *it) {
      if (!s.is_string()) continue;
      // Unknown names are skipped: ["camera", "x"] allows the camera alone.
      if (auto src = sourceFromName(s.get<std::string>())) g.publishSources.insert(*src);
    }
    // A list that names nothing we know still restricts: publish nothing.
    if (g.publishSources.empty()) g.canPublish = false;
  }
  return g;
}
}  // namespace

bool JoinGrant::mayPublish(livekit::TrackSource source) const {
  if (!canPublish) return false;
  // An empty set means no restriction here, which is why grantFromClaims() clears canPublish when
  // a list yields no known source.
  return publishSources.empty() || publishSources.count(source) > 0;
}

// Gathers bits in acc and emits a character for every six, without padding. The byte "M" (77)
// gives 19, "T", and leaves the two bits 01.
std::string base64UrlEncode(std::string_view data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : data) {
    acc = (acc << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(kAlphabet[(acc >> bits) & 0x3F]);
    }
  }
  // The leftover bits are filled up with zeros on the right: 01 becomes 010000, 16, so "M" encodes
  // as "TQ".
  if (bits > 0) out.push_back(kAlphabet[(acc << (6 - bits)) & 0x3F]);
  return out;
}

// Reverses base64UrlEncode() and also takes the standard alphabet's + and /. Decoding ends at the
// first padding sign, and a character outside both alphabets gives nullopt. For "TQ" the twelve
// bits yield 77, "M", and the last four are dropped.
std::optional<std::string> base64UrlDecode(std::string_view text) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    auto pos = kAlphabet.find(c);
    if (c == '+') pos = 62;
    if (c == '/') pos = 63;
    if (pos == std::string_view::npos) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(pos);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

std::string signToken(const std::string& claimsJson, const std::string& secret) {
  const std::string head = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})") + "." + base64UrlEncode(claimsJson);
  return head + "." + base64UrlEncode(hmacSha256(secret, head));
}

TokenResult verifyJoinToken(std::string_view token, const ApiKey& api, std::int64_t now,
                            std::optional<std::string_view> pinnedRoom) {
  const auto dot1 = token.find('.');
  const auto dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
  // Exactly two dots are required; with no first dot, dot2 is npos as well.
  if (dot2 == std::string_view::npos || token.find('.', dot2 + 1) != std::string_view::npos)
    return unauthorized("malformed token");
  const auto header = base64UrlDecode(token.substr(0, dot1));
  const auto payload = base64UrlDecode(token.substr(dot1 + 1, dot2 - dot1 - 1));
  const auto signature = base64UrlDecode(token.substr(dot2 + 1));
  if (!header || !payload || !signature) return unauthorized("malformed token");
  // Parsing with exceptions off turns bad JSON into a discarded value, which fails the is_object()
  // test below.
  const auto h = nlohmann::json::parse(*header, nullptr, false);
  // Only HS256: accepting "none" or another algorithm would let anyone choose how we check.
  if (!h.is_object() || text(h, "alg") != "HS256") return unauthorized("unsupported token algorithm");
  // The signature covers the encoded text as received, so it is computed before any re-encoding
  // could change a byte.
  const auto expected = hmacSha256(api.secret, token.substr(0, dot2));
  // Lengths are compared first because CRYPTO_memcmp reads expected.size() bytes from both sides;
  // its running time does not depend on where they differ.
  if (signature->size() != expected.size() || CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0)
    return unauthorized("invalid token signature");
  const auto claims = nlohmann::json::parse(*payload, nullptr, false);
  if (!claims.is_object()) return unauthorized("malformed token");
  if (text(claims, "iss") != api.key) return unauthorized("token was issued for another API key");
  auto exp = claims.find("exp");
  if (exp == claims.end() || !exp->is_number()) return unauthorized("token has no expiry");
  // The expiry second itself is already too late: exp 1000 is refused at now 1000.
  if (exp->get<double>() <= static_cast<double>(now)) return unauthorized("token has expired");
  // Allows ten seconds of clock difference: at now 1000 an nbf of 1010 passes and 1011 is refused.
  if (auto nbf = claims.find("nbf"); nbf != claims.end() && nbf->is_number() && nbf->get<double>() > now + 10.0)
    return unauthorized("token is not valid yet");
  return grantFromClaims(claims, pinnedRoom);
}

}  // namespace vesmoro::media
