#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "livekit_signal.pb.h"

namespace vesmoro::media {

/// What a verified access token lets its holder do.
struct JoinGrant {
  std::string room;
  std::string identity;
  std::string name;
  std::string metadata;
  bool canPublish = true;
  bool canSubscribe = true;
  bool canPublishData = true;
  /// Empty means every source may be published.
  std::set<livekit::TrackSource> publishSources;

  bool mayPublish(livekit::TrackSource source) const;
};

/// The API key pair that tokens must be signed with.
struct ApiKey {
  std::string key;
  std::string secret;
};

/// Why a token was refused; the text goes back to the client as it stands.
struct TokenError {
  int status;  // 401 for bad credentials, 403 for a valid token that may not do this
  std::string message;
};

using TokenResult = std::variant<JoinGrant, TokenError>;

/// Checks an HS256 access token: signature with the secret, issuer = key,
/// expiry and not-before, the join grant. When `pinnedRoom` is set the grant
/// must name exactly that room.
TokenResult verifyJoinToken(std::string_view token, const ApiKey& api, std::int64_t nowSeconds,
                            std::optional<std::string_view> pinnedRoom = std::nullopt);

/// Signs claims as an HS256 token (tests and tools mint tokens with it).
std::string signToken(const std::string& claimsJson, const std::string& secret);

std::string base64UrlEncode(std::string_view data);
std::optional<std::string> base64UrlDecode(std::string_view text);

}  // namespace vesmoro::media
