/*
 * Maps the sign-in, session, legal and ban endpoints onto the auth service, the accounts and the
 * hub. Handlers parse the request, leave early with an ApiError through VES_TRY or VES_CHECK, and
 * turn the service's result into a response. Routes registered without kPublic count on a
 * signed-in caller, since they read r.userId() or dereference r.auth. Where sessions are revoked,
 * the service goes first and the hub connections are closed after it.
 */
#include "auth/routes.h"

#include "auth/legal.h"
#include "http/json_fields.h"

namespace vesmoro::auth {

using nlohmann::json;
using http::Access;
using http::HandlerResult;
using http::Request;
using http::Response;

// An absent header or address stays unset instead of becoming an empty string. The user agent is
// cut to 512 bytes because the client chooses its length; deviceLabel is left unset here.
ClientInfo clientInfo(const Request& r) {
  ClientInfo info;
  auto ua = r.header("user-agent");
  if (!ua.empty()) info.userAgent = ua.substr(0, 512);
  if (!r.remoteAddress.empty()) info.ipAddress = r.remoteAddress;
  return info;
}

namespace {
const http::RouteOptions kPublic{Access::Public};
const std::string kSessionRevoked = "This session was signed out.";

HandlerResult fromJson(Result<json> r) {
  if (!r) return r.error();
  return Response::json(*r);
}

// All field and legal checks come before accounts.create, so a registration they refuse leaves no
// account behind. Acceptances need the new user's id, and the session is opened last.
HandlerResult registerUser(app::Services& s, Request& r) {
  VES_TRY(auto body, r.jsonObject());
  // The conditional yields a copy, whose lifetime this reference extends. A missing field becomes
  // an empty list and is reported further down as missing documents; a field of another type is
  // refused on the next line.
  const auto& accepted = body.contains("acceptedLegalDocuments") ? body["acceptedLegalDocuments"] : json::array();
  if (!accepted.is_array()) return ApiError::badRequest("common.request_invalid", "acceptedLegalDocuments must be a list.");
  VES_TRY(auto username, http::optionalString(body, "username", "auth.username_invalid"));
  VES_TRY(auto email, http::optionalString(body, "email", "auth.email_invalid"));
  VES_TRY(auto displayName, http::optionalString(body, "displayName", "auth.display_name_invalid"));
  VES_TRY(auto password, http::optionalString(body, "password", "auth.credential_required", false));
  if (!username || username->empty()) return ApiError::badRequest("auth.username_invalid", "A user name is required.");
  if (!email || email->empty()) return ApiError::badRequest("auth.email_invalid", "An e-mail address is required.");
  if (!password || password->empty()) return ApiError::badRequest("auth.credential_required", "A password is required.");
  if (auto missing = missingRequiredDocuments(accepted); !missing.empty())
    return ApiError::badRequest("auth.legal_documents_required", "Accept the required documents to register.")
        .with("missing", missing);
  VES_TRY(auto user, s.accounts.create({*username, *email, displayName.value_or(""), *password}));
  {
    // The inner block gives up this connection before signIn runs. Acceptances of optional
    // documents are stored too, while entries with an unknown slug or an outdated version match
    // nothing. OR IGNORE skips a row that would break a uniqueness rule instead of failing the
    // registration.
    auto c = s.db.connect();
    for (const auto& doc : legalDocuments()) {
      for (const auto& a : accepted) {
        if (a.is_object() && a.value("slug", json()) == doc.slug && a.value("version", json()) == doc.version)
          c.run("INSERT OR IGNORE INTO legal_acceptances (user_id, slug, version, accepted_at) VALUES (?, ?, ?, "
                "strftime('%Y-%m-%dT%H:%M:%fZ','now'))",
                user.id, doc.slug, doc.version);
      }
    }
  }
  return fromJson(s.auth.signIn(user, clientInfo(r)));
}

// Absent fields are passed on as empty strings, which leaves the refusal to the service.
HandlerResult login(app::Services& s, Request& r) {
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto identifier, http::optionalString(body, "identifier", "auth.credential_required"));
  VES_TRY(auto password, http::optionalString(body, "password", "auth.credential_required", false));
  return fromJson(s.auth.login(identifier.value_or(""), password.value_or(""), clientInfo(r)));
}

HandlerResult refresh(app::Services& s, Request& r) {
  VES_TRY(auto body, r.jsonObject());
  auto token = body.find("token");
  // A missing token gets the unauthorized answer, not a bad request, so a client can treat it as
  // needing a new sign-in.
  if (token == body.end() || !token->is_string())
    return ApiError::unauthorized("auth.refresh_token_invalid", "A refresh token is required.");
  return fromJson(s.auth.refresh(token->get<std::string>(), clientInfo(r)));
}

HandlerResult exchangeHandoff(app::Services& s, Request& r) {
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto code, http::optionalString(body, "code", "auth.handoff_code_required"));
  return fromJson(s.auth.exchangeHandoff(code.value_or(""), clientInfo(r)));
}

HandlerResult me(app::Services& s, Request& r) {
  auto user = s.accounts.findById(r.userId());
  if (!user) return ApiError::unauthorized("auth.session_user_unavailable", "This account no longer exists.");
  return Response::json(s.accounts.toJson(*user));
}

// Shared by the PUT and DELETE routes, which differ only in `banned`. The caller is the actor and
// the path names the target; swapping the two arguments would still compile, as both are strings.
HandlerResult platformBan(app::Services& s, Request& r, bool banned) {
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto reason, http::optionalString(body, "reason", "common.request_invalid"));
  VES_CHECK(s.auth.setPlatformBan(r.userId(), r.param("user"), banned, reason));
  return Response::noContent();
}
}  // namespace

void registerAuthRoutes(http::Router& router, app::Services& s) {
  router.get("/api/legal/catalog", [](Request&) -> HandlerResult { return Response::json(legalCatalogJson()); },
             kPublic);
  router.post("/api/auth/register", [&s](Request& r) { return registerUser(s, r); }, kPublic);
  router.post("/api/auth/login", [&s](Request& r) { return login(s, r); }, kPublic);
  router.post("/api/auth/refresh", [&s](Request& r) { return refresh(s, r); }, kPublic);
  router.post("/api/auth/handoff/exchange", [&s](Request& r) { return exchangeHandoff(s, r); }, kPublic);
  // A signed-in user mints a one-time code that signs another client in.
  router.post("/api/auth/handoff", [&s](Request& r) { return fromJson(s.auth.mintHandoff(r.userId())); });
  router.get("/api/auth/sessions", [&s](Request& r) -> HandlerResult {
    return Response::json(s.auth.listSessions(*r.auth, r.header("x-refresh-token")));
  });
  // A revoked session's live hub connections end with it: its token no
  // longer opens anything, and its client learns so at once.
  router.del("/api/auth/sessions/{session}", [&s](Request& r) -> HandlerResult {
    const auto& revoked = r.param("session");
    VES_CHECK(s.auth.revokeSession(r.userId(), revoked));
    // Reached only once the service has accepted the revocation, so a refused one closes no
    // connection.
    s.hub.closeSessions(r.userId(), [&](const std::string& id) { return id == revoked; }, kSessionRevoked);
    return Response::noContent();
  });
  router.post("/api/auth/sessions/revoke-others", [&s](Request& r) -> HandlerResult {
    const auto kept = s.auth.revokeOtherSessions(*r.auth, r.header("x-refresh-token"));
    // The service reports which session it kept, and the user's connections under any other
    // session id are closed.
    s.hub.closeSessions(r.userId(), [&](const std::string& id) { return id != kept; }, kSessionRevoked);
    return Response::noContent();
  });
  router.get("/api/users/me", [&s](Request& r) { return me(s, r); });
  router.put("/api/admin/users/{user:uuid}/platform-ban", [&s](Request& r) { return platformBan(s, r, true); });
  router.del("/api/admin/users/{user:uuid}/platform-ban", [&s](Request& r) { return platformBan(s, r, false); });
}

}  // namespace vesmoro::auth
