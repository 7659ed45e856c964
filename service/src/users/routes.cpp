/*
 * Handles the changes users make to their own account: status, profile texts, the direct-message
 * setting and the avatar. The account is the one in r.userId(), so no route takes a user id from
 * the client. Changes are written to the users table first, then presence is told where needed,
 * and the answer is the account read afresh. An avatar takes two calls: upload-session prepares
 * the upload, and complete names the uploaded object, which is checked before its key is stored.
 */
#include "users/routes.h"

#include "http/json_fields.h"
#include "presence/presence.h"
#include "storage/routes.h"

namespace vesmoro::users {

using nlohmann::json;
using http::HandlerResult;
using http::Request;
using http::Response;

namespace {
const std::string kInvalid = "common.request_invalid";

HandlerResult currentUser(app::Services& s, const std::string& id) {
  auto user = s.accounts.findById(id);
  // The account can be gone by the time it is read back, even though the request carried its id.
  if (!user) return ApiError::unauthorized("auth.session_user_unavailable", "This account no longer exists.");
  return Response::json(s.accounts.toJson(*user));
}

/// One of three bodies: status; profile texts; the direct-message setting.
HandlerResult updateMe(app::Services& s, Request& r) {
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto status, http::optionalString(body, "status", kInvalid));
  VES_TRY(auto displayName, http::optionalString(body, "displayName", kInvalid));
  VES_TRY(auto aboutMe, http::optionalString(body, "aboutMe", kInvalid));
  VES_TRY(auto pronouns, http::optionalString(body, "pronouns", kInvalid));
  VES_TRY(auto clearAboutMe, http::optionalBool(body, "clearAboutMe", kInvalid));
  VES_TRY(auto clearPronouns, http::optionalBool(body, "clearPronouns", kInvalid));
  VES_TRY(auto allowDm, http::optionalBool(body, "allowDirectMessagesFromNonFriends", kInvalid));
  // All checks come before the transaction, so a refused body changes nothing. A body may mix the
  // three kinds of fields.
  if (status && *status != "online" && *status != "idle" && *status != "dnd" && *status != "offline")
    return ApiError::badRequest(kInvalid, "Status is online, idle, dnd or offline.").with("field", "status");
  // An empty display name is refused, while an empty about-me or pronouns text is accepted and
  // clears the column.
  if (displayName && (displayName->empty() || http::utf8Length(*displayName) > 64))
    return ApiError::badRequest("auth.display_name_invalid", "Display names are 1 to 64 characters.");
  if (aboutMe && http::utf8Length(*aboutMe) > 1000)
    return ApiError::badRequest(kInvalid, "About me is at most 1000 characters.").with("field", "aboutMe");
  if (pronouns && http::utf8Length(*pronouns) > 40)
    return ApiError::badRequest(kInvalid, "Pronouns are at most 40 characters.").with("field", "pronouns");

  s.db.transaction([&](store::Connection& c) {
    const auto& id = r.userId();
    if (status) c.run("UPDATE users SET status = ? WHERE id = ?", *status, id);
    if (displayName) c.run("UPDATE users SET display_name = ? WHERE id = ?", *displayName, id);
    // Clearing wins over a text sent along with it: clearAboutMe true with aboutMe "hi" stores
    // NULL.
    if (clearAboutMe.value_or(false) || (aboutMe && aboutMe->empty()))
      c.run("UPDATE users SET about_me = NULL WHERE id = ?", id);
    else if (aboutMe)
      c.run("UPDATE users SET about_me = ? WHERE id = ?", *aboutMe, id);
    if (clearPronouns.value_or(false) || (pronouns && pronouns->empty()))
      c.run("UPDATE users SET pronouns = NULL WHERE id = ?", id);
    else if (pronouns)
      c.run("UPDATE users SET pronouns = ? WHERE id = ?", *pronouns, id);
    if (allowDm) c.run("UPDATE users SET allow_dm_from_non_friends = ? WHERE id = ?", *allowDm, id);
    // transaction() keeps what the lambda returns, so it must return a value; an int has no ok(),
    // so this path goes on to COMMIT.
    return 0;
  });
  // Presence is told only after the commit, when the database lock taken for the transaction has
  // been released.
  if (status) presence::statusChanged(s, r.userId());
  if (displayName) presence::profileChanged(s, r.userId());
  return currentUser(s, r.userId());
}

HandlerResult setAvatar(app::Services& s, const std::string& userId, const std::optional<std::string>& key) {
  std::optional<std::string> old;
  {
    // One Connection covers both the read and the update, so no other request can swap the avatar
    // in between and leave old naming the wrong file.
    auto c = s.db.connect();
    auto st = c.query("SELECT avatar_key FROM users WHERE id = ?", userId);
    if (st.step()) old = st.optText(0);
    c.run("UPDATE users SET avatar_key = ? WHERE id = ?", key, userId);
  }
  // The old object goes only once the row has stopped naming it. Completing the same key twice
  // must not delete the picture in use, so equal keys skip both the removal and the event.
  if (old && old != key) s.storage.remove(*old);
  if (old != key) presence::profileChanged(s, userId);
  return currentUser(s, userId);
}
}  // namespace

void registerUserRoutes(http::Router& router, app::Services& s) {
  router.patch("/api/users/me", [&s](Request& r) { return updateMe(s, r); });
  router.post("/api/users/me/avatar/upload-session", [&s](Request& r) -> HandlerResult {
    VES_TRY(auto request, storage::readUploadSessionBody(r, storage::UploadKind::Avatar, r.userId()));
    VES_TRY(auto session, s.storage.createUploadSession(request));
    return Response::json(session);
  });
  router.post("/api/users/me/avatar/complete", [&s](Request& r) -> HandlerResult {
    VES_TRY(auto body, r.jsonObject());
    VES_TRY(auto key, http::requireString(body, "objectKey", "storage.upload_invalid"));
    // The user's id is passed as owner and as target, matching the target set when the session was
    // created.
    VES_TRY(auto object, s.storage.uploadedObject(key, storage::UploadKind::Avatar, r.userId(), r.userId(),
                                                  "storage.upload_invalid"));
    return setAvatar(s, r.userId(), object.key);
  });
  // The empty key is bound as NULL, and setAvatar then removes the previous picture.
  router.del("/api/users/me/avatar", [&s](Request& r) { return setAvatar(s, r.userId(), std::nullopt); });
}

}  // namespace vesmoro::users
