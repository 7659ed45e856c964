/*
 * Issues, renews, checks and ends sign-in sessions. Password login and handoff codes both end in
 * signIn(), which stores a session row and returns a short-lived access token with a longer-lived
 * refresh token. refresh() swaps the refresh token at each use, and authenticate() checks the
 * access token against the session and user rows, so a revoked session or a ban takes effect
 * before the token expires. Refresh tokens and handoff codes are stored only as digests; the plain
 * text exists just in the reply.
 */
#include "auth/auth_service.h"

#include "auth/jwt.h"
#include "auth/passwords.h"
#include "core/clock.h"
#include "core/crypto.h"

namespace vesmoro::auth {

using nlohmann::json;

ApiError platformBanned() {
  return ApiError::forbidden("auth.platform_banned", "This account has been suspended platform-wide.");
}

namespace {
ApiError invalidRefresh() {
  return ApiError::unauthorized("auth.refresh_token_invalid", "The session has ended. Sign in again.");
}
// A plain SHA-256 is enough because the tokens issued here are long random strings, unlike
// passwords. It gives the same result each time, so rows can be found by digest.
std::string digest(const std::string& token) { return crypto::sha256Hex(token); }
}  // namespace

AuthService::AuthService(Accounts& accounts, std::string jwtKey, AuthSettings settings)
    : accounts_(accounts), jwtKey_(std::move(jwtKey)), settings_(settings) {}

Result<json> AuthService::signIn(const UserRecord& user, const ClientInfo& client) {
  // login() and exchangeHandoff() leave the ban and bot checks to this function, so they must stay
  // ahead of the insert.
  if (user.platformBannedAt) return platformBanned();
  if (user.isBot) return ApiError::forbidden("auth.refresh_bot_unsupported", "Bot accounts cannot sign in here.");
  const auto sessionId = crypto::newUuid();
  const auto refreshToken = crypto::randomToken(32);
  const auto now = clock::nowMs();
  {
    auto c = accounts_.db().connect();
    // The cast makes the product 64-bit: 30 days are 2,592,000,000 ms, above the 2,147,483,647 a
    // 32-bit int can hold.
    c.run("INSERT INTO sessions (id, user_id, refresh_hash, device_label, user_agent, ip_address, created_at, "
          "last_seen_at, expires_at_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          sessionId, user.id, digest(refreshToken), client.deviceLabel, client.userAgent, client.ipAddress,
          clock::iso(now), clock::iso(now), now + std::int64_t(settings_.refreshTokenTtlDays) * 86400000);
  }
  // The access token counts in seconds, while the session's expiry column is in milliseconds.
  const auto nowS = now / 1000;
  const auto access = signAccessToken({user.id, sessionId, nowS, nowS + settings_.accessTokenTtlSeconds}, jwtKey_);
  return json{{"user", accounts_.toJson(user)}, {"accessToken", access}, {"refreshToken", refreshToken}};
}

Result<json> AuthService::login(const std::string& identifier, const std::string& password, const ClientInfo& client) {
  if (identifier.empty() || password.empty())
    return ApiError::badRequest("auth.credential_required", "Enter your user name or e-mail and your password.");
  auto user = accounts_.findByLogin(identifier);
  // Verify against a fixed hash when the account does not exist, so the
  // answer time does not tell which names are registered.
  static const std::string dummy = hashPassword(crypto::randomToken(16));
  // Runs before the test for a missing user, so both cases cost one verification and get the same
  // answer below.
  const bool matches = verifyPassword(user ? user->passwordHash : dummy, password);
  if (!user || !matches)
    return ApiError::unauthorized("auth.invalid_credentials", "The user name, e-mail or password is wrong.");
  return signIn(*user, client);
}

Result<json> AuthService::refresh(const std::string& refreshToken, const ClientInfo& client) {
  // The length limit keeps oversized input from being hashed.
  if (refreshToken.empty() || refreshToken.size() > 512) return invalidRefresh();
  const auto hash = digest(refreshToken);
  const auto now = clock::nowMs();
  const auto next = crypto::randomToken(32);
  std::string userId, sessionId;
  // The lookup and the swap share one transaction. The refusals inside it come before the update,
  // so a refused token changes nothing here.
  auto outcome = accounts_.db().transaction([&](store::Connection& c) -> Status {
    auto st = c.query(
        "SELECT s.id, s.user_id, s.expires_at_ms, s.revoked_at, u.platform_banned_at FROM sessions s "
        "JOIN users u ON u.id = s.user_id WHERE s.refresh_hash = ?",
        hash);
    if (!st.step()) return invalidRefresh();
    sessionId = st.text(0);
    userId = st.text(1);
    // The ban is tested before revocation because setPlatformBan() also revokes the sessions. The
    // other way round, a banned user would only be told that the session had ended.
    if (!st.isNull(4)) return platformBanned();
    if (st.integer(2) <= now || !st.isNull(3)) return invalidRefresh();
    // Trading token A for B stores B's digest as current and A's as previous. If A comes back, the
    // lookup above misses it and the update after the transaction finds it as previous. The expiry
    // restarts from now, so a session in use keeps sliding forward, and COALESCE keeps the old
    // client details when none are sent.
    c.run("UPDATE sessions SET refresh_hash = ?, previous_refresh_hash = ?, last_seen_at = ?, expires_at_ms = ?, "
          "user_agent = COALESCE(?, user_agent), ip_address = COALESCE(?, ip_address) WHERE id = ?",
          digest(next), hash, clock::iso(now), now + std::int64_t(settings_.refreshTokenTtlDays) * 86400000,
          client.userAgent, client.ipAddress, sessionId);
    return {};
  });
  if (!outcome) {
    // A token already rotated away is being replayed: someone else holds a
    // copy, so the session it belonged to ends.
    auto c = accounts_.db().connect();
    // Runs after each kind of failure, but touches a row only when the digest is a session's
    // previous one. The IS NULL test keeps the first revocation time.
    c.run("UPDATE sessions SET revoked_at = ? WHERE previous_refresh_hash = ? AND revoked_at IS NULL", clock::iso(now),
          hash);
    return outcome.error();
  }
  // Loaded again after the transaction, as the account may have been removed or banned since, and
  // the reply needs the full record.
  auto user = accounts_.findById(userId);
  if (!user) return ApiError::unauthorized("auth.session_user_unavailable", "This account no longer exists.");
  if (user->platformBannedAt) return platformBanned();
  const auto nowS = now / 1000;
  const auto access = signAccessToken({user->id, sessionId, nowS, nowS + settings_.accessTokenTtlSeconds}, jwtKey_);
  // The client must store this new refresh token, since the one it sent no longer works.
  return json{{"user", accounts_.toJson(*user)}, {"accessToken", access}, {"refreshToken", next}};
}

Result<json> AuthService::mintHandoff(const std::string& userId) {
  const auto code = crypto::randomToken(24);
  const auto now = clock::nowMs();
  const auto expires = now + std::int64_t(settings_.handoffTtlSeconds) * 1000;
  auto c = accounts_.db().connect();
  // Expired codes are cleared whenever a new one is made, which keeps the table small without a
  // separate job.
  c.run("DELETE FROM handoff_codes WHERE expires_at_ms < ?", now);
  c.run("INSERT INTO handoff_codes (code_hash, user_id, expires_at_ms, created_at) VALUES (?, ?, ?, ?)", digest(code),
        userId, expires, clock::iso(now));
  return json{{"code", code}, {"expiresAt", clock::iso(expires)}};
}

Result<json> AuthService::exchangeHandoff(const std::string& code, const ClientInfo& client) {
  if (code.empty()) return ApiError::badRequest("auth.handoff_code_required", "A handoff code is required.");
  const auto now = clock::nowMs();
  std::string userId;
  // Checking and marking the code in one transaction makes it single-use. It counts as used even
  // if signIn() then refuses the account.
  auto used = accounts_.db().transaction([&](store::Connection& c) -> Status {
    auto st = c.query("SELECT user_id, expires_at_ms, used_at FROM handoff_codes WHERE code_hash = ?", digest(code));
    // Unknown, expired and used codes get the same answer. A code whose expiry equals the current
    // time is already expired.
    if (!st.step() || st.integer(1) <= now || !st.isNull(2))
      return ApiError::badRequest("auth.handoff_code_invalid", "This sign-in link is invalid or has expired.");
    userId = st.text(0);
    c.run("UPDATE handoff_codes SET used_at = ? WHERE code_hash = ?", clock::iso(now), digest(code));
    return {};
  });
  if (!used) return used.error();
  auto user = accounts_.findById(userId);
  if (!user) return ApiError::badRequest("auth.handoff_code_invalid", "This sign-in link is invalid or has expired.");
  return signIn(*user, client);
}

Result<http::AuthContext> AuthService::authenticate(const std::string& accessToken) {
  // The token is verified first, so a bad one is turned away without a database query.
  auto claims = verifyAccessToken(accessToken, jwtKey_, clock::nowSeconds());
  if (!claims) return ApiError::unauthorized();
  auto c = accounts_.db().connect();
  // Both ids must match the same row, so a session counts only for the user it was issued to.
  auto st = c.query(
      "SELECT s.revoked_at, u.platform_banned_at FROM sessions s JOIN users u ON u.id = s.user_id "
      "WHERE s.id = ? AND s.user_id = ?",
      claims->sessionId, claims->userId);
  if (!st.step()) return ApiError::unauthorized("auth.session_user_unavailable", "This session is not available.");
  // Tested before revocation for the same reason as in refresh(): a ban also revokes the sessions.
  if (!st.isNull(1)) return platformBanned();
  if (!st.isNull(0)) return ApiError::unauthorized();
  return http::AuthContext{claims->userId, claims->sessionId};
}

// Matches only the current digest. A token already swapped, an unknown one or an empty one gives
// an empty string, and callers then fall back to the access token's session.
std::string AuthService::sessionIdForRefresh(const std::string& refreshToken) {
  if (refreshToken.empty()) return {};
  auto c = accounts_.db().connect();
  auto st = c.query("SELECT id FROM sessions WHERE refresh_hash = ?", digest(refreshToken));
  return st.step() ? st.text(0) : std::string();
}

json AuthService::listSessions(const http::AuthContext& who, const std::string& refreshTokenHeader) {
  auto current = sessionIdForRefresh(refreshTokenHeader);
  if (current.empty()) current = who.sessionId;
  auto c = accounts_.db().connect();
  // Revoked and expired sessions are left out, and the most recently seen comes first.
  auto st = c.query(
      "SELECT id, device_label, user_agent, ip_address, last_seen_at FROM sessions "
      "WHERE user_id = ? AND revoked_at IS NULL AND expires_at_ms > ? ORDER BY last_seen_at DESC",
      who.userId, clock::nowMs());
  auto list = json::array();
  auto opt = [](const std::optional<std::string>& v) { return v ? json(*v) : json(); };
  while (st.step()) {
    list.push_back({{"id", st.text(0)},
                    {"deviceLabel", opt(st.optText(1))},
                    {"userAgent", opt(st.optText(2))},
                    {"ipAddress", opt(st.optText(3))},
                    {"lastSeenAt", opt(st.optText(4))},
                    {"isCurrent", st.text(0) == current}});
  }
  return list;
}

Status AuthService::revokeSession(const std::string& userId, const std::string& sessionId) {
  auto c = accounts_.db().connect();
  // The user id in the WHERE clause keeps users to their own sessions. Another user's session, an
  // unknown id and one already revoked all change no row and give the same not-found answer.
  const int n = c.run("UPDATE sessions SET revoked_at = ? WHERE id = ? AND user_id = ? AND revoked_at IS NULL",
                      clock::nowIso(), sessionId, userId);
  if (n == 0) return ApiError::notFound("auth.session_not_found", "This session does not exist.");
  return {};
}

// Returns the id of the session that was spared, so the caller knows which one is still open.
std::string AuthService::revokeOtherSessions(const http::AuthContext& who, const std::string& refreshTokenHeader) {
  auto keep = sessionIdForRefresh(refreshTokenHeader);
  if (keep.empty()) keep = who.sessionId;
  auto c = accounts_.db().connect();
  c.run("UPDATE sessions SET revoked_at = ? WHERE user_id = ? AND id <> ? AND revoked_at IS NULL", clock::nowIso(),
        who.userId, keep);
  return keep;
}

Status AuthService::setPlatformBan(const std::string& actorId, const std::string& userId, bool banned,
                                   const std::optional<std::string>& reason) {
  // The administrator flag is read from the database at each call, so a removed right counts at
  // once.
  auto actor = accounts_.findById(actorId);
  if (!actor || !actor->isPlatformAdmin)
    return ApiError::forbidden("auth.platform_admin_required", "Only platform administrators can do this.");
  if (actorId == userId) return ApiError::badRequest("auth.platform_ban_self", "You cannot ban yourself.");
  {
    auto c = accounts_.db().connect();
    // Banning again keeps the first ban time but replaces the reason. Lifting a ban clears both.
    const int n = banned ? c.run("UPDATE users SET platform_banned_at = COALESCE(platform_banned_at, ?), "
                                 "platform_ban_reason = ? WHERE id = ?",
                                 clock::nowIso(), reason, userId)
                         : c.run("UPDATE users SET platform_banned_at = NULL, platform_ban_reason = NULL WHERE id = ?",
                                 userId);
    if (n == 0) return ApiError::notFound("auth.user_not_found", "This user does not exist.");
    // Lifting a ban doesn't bring these sessions back; the user has to sign in again.
    if (banned) c.run("UPDATE sessions SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL", clock::nowIso(), userId);
  }
  // Called once the rows are written and the connection is released. Open hub connections are
  // closed through this callback, and it is optional.
  if (banned && onBanned_) onBanned_(userId);
  return {};
}

}  // namespace vesmoro::auth
