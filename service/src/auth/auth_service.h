#pragma once
// Sign-in, token pairs, sessions, handoff codes and platform bans.
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

#include "auth/accounts.h"
#include "core/result.h"
#include "http/message.h"

namespace vesmoro::auth {

/// Where a sign-in comes from, kept on its session.
struct ClientInfo {
  std::optional<std::string> userAgent;
  std::optional<std::string> ipAddress;
  std::optional<std::string> deviceLabel;
};

struct AuthSettings {
  int accessTokenTtlSeconds = 900;
  int refreshTokenTtlDays = 30;
  int handoffTtlSeconds = 120;
};

/// The refusal every call of a platform-banned account gets. Its message
/// carries "platform-wide", which is how clients recognise it.
ApiError platformBanned();

class AuthService {
 public:
  AuthService(Accounts& accounts, std::string jwtKey, AuthSettings settings);

  /// {user, accessToken, refreshToken} for a new session of the user.
  Result<nlohmann::json> signIn(const UserRecord& user, const ClientInfo& client);
  Result<nlohmann::json> login(const std::string& identifier, const std::string& password, const ClientInfo& client);
  /// Rotates the refresh token. A token that was already rotated away ends
  /// its session: someone else holds a copy.
  Result<nlohmann::json> refresh(const std::string& refreshToken, const ClientInfo& client);

  Result<nlohmann::json> mintHandoff(const std::string& userId);
  Result<nlohmann::json> exchangeHandoff(const std::string& code, const ClientInfo& client);

  /// Checks a bearer access token: signature, expiry, live session, account
  /// present and not banned.
  Result<http::AuthContext> authenticate(const std::string& accessToken);

  nlohmann::json listSessions(const http::AuthContext& who, const std::string& refreshTokenHeader);
  Status revokeSession(const std::string& userId, const std::string& sessionId);
  /// Revokes every session but the caller's own (by X-Refresh-Token, else the
  /// token's session); returns the id of the one kept.
  std::string revokeOtherSessions(const http::AuthContext& who, const std::string& refreshTokenHeader);

  /// Bans or lifts the ban of a user; banning revokes every session and
  /// calls `onBanned` so the hub can tell the user's connections.
  Status setPlatformBan(const std::string& actorId, const std::string& userId, bool banned,
                        const std::optional<std::string>& reason);
  void onBanned(std::function<void(const std::string& userId)> cb) { onBanned_ = std::move(cb); }

  const AuthSettings& settings() const { return settings_; }

 private:
  std::string sessionIdForRefresh(const std::string& refreshToken);

  Accounts& accounts_;
  std::string jwtKey_;
  AuthSettings settings_;
  std::function<void(const std::string&)> onBanned_;
};

}  // namespace vesmoro::auth
