// REST routes of moderation: mutes, timeouts, bans, kicks, voice moves, and
// the ban list and moderation log the settings screens read.
#include <nlohmann/json.hpp>

#include "admin/moderation.h"
#include "admin/routes.h"
#include "chat/access.h"
#include "chat/errors.h"
#include "core/clock.h"
#include "http/json_fields.h"

namespace vesmoro::admin {
namespace {

using http::HandlerResult;
using http::Request;
using http::Response;
using nlohmann::json;

constexpr std::size_t kReasonMax = 512;
// Caps both the ban list and the log; the routes return the newest 200 rows and take no page
// parameter.
constexpr int kListMax = 200;

// A missing reason and an empty one both become nullopt, so the lists later show null instead of
// an empty text. The limit applies to utf8Length, not to the size in bytes.
Result<std::optional<std::string>> readReason(const json& body) {
  VES_TRY(auto reason, http::optionalString(body, "reason", "common.request_invalid"));
  if (reason && reason->empty()) reason.reset();
  if (reason && http::utf8Length(*reason) > kReasonMax)
    return ApiError::badRequest("common.request_invalid", "The reason must be 512 characters or fewer.");
  return reason;
}

// The actor is taken from the request's user, and server and target from the path, so no body
// field can name somebody else as the actor.
Act actOf(Request& r, std::optional<std::string> reason = std::nullopt) {
  return {r.param("server"), r.userId(), r.param("user"), std::move(reason)};
}

HandlerResult done(const Status& s) {
  if (!s.ok()) return s.error();
  return Response::noContent();
}

HandlerResult mute(app::Services& s, Request& r) {
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto voice, http::optionalBool(body, "isMuted", "common.request_invalid"));
  VES_TRY(auto text, http::optionalBool(body, "isTextMuted", "common.request_invalid"));
  if (!voice && !text) return ApiError::badRequest("common.request_invalid", "Give isMuted or isTextMuted.");
  // The two mutes are separate transactions, voice first. If the text mute then fails, the voice
  // mute is already stored and announced.
  if (voice) VES_CHECK(setVoiceMute(s, actOf(r), *voice));
  if (text) VES_CHECK(setTextMute(s, actOf(r), *text));
  return Response::noContent();
}

HandlerResult timeout(app::Services& s, Request& r) {
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto minutes, http::optionalInt(body, "durationMinutes", "moderation.timeout_duration_invalid"));
  VES_TRY(auto untilText, http::optionalString(body, "untilUtc", "moderation.timeout_duration_invalid"));
  VES_TRY(auto reason, readReason(body));
  std::optional<std::int64_t> until;
  if (untilText) {
    until = clock::parseIso(*untilText);
    // Bad text has to stop here. With durationMinutes 10 and untilUtc "soon", until would stay
    // empty, and timeoutEnd would accept the 10 minutes as if no end time had been sent.
    if (!until) return ApiError::badRequest("moderation.timeout_duration_invalid", "untilUtc is not a time.");
  }
  auto end = timeoutEnd(minutes, until, clock::nowMs());
  if (!end)
    return ApiError::badRequest("moderation.timeout_duration_invalid",
                                "Give durationMinutes or a future untilUtc, at most 28 days ahead.");
  // end has a value here, so this route cannot clear a timeout; that is what clearTimeout does by
  // passing nullopt.
  return done(setTimeout(s, actOf(r, reason), end));
}

HandlerResult clearTimeout(app::Services& s, Request& r) { return done(setTimeout(s, actOf(r), std::nullopt)); }

HandlerResult applyBan(app::Services& s, Request& r) {
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto active, http::optionalBool(body, "isActive", "common.request_invalid"));
  VES_TRY(auto reason, readReason(body));
  // Just an explicit false lifts the ban; a missing isActive counts as true. The reason is
  // validated in both cases but is not passed on when lifting.
  if (active && !*active) return done(liftBan(s, actOf(r)));
  return done(ban(s, actOf(r, reason)));
}

HandlerResult clearBan(app::Services& s, Request& r) { return done(liftBan(s, actOf(r))); }

// Reads no body, so a kick made over this route is logged without a reason.
HandlerResult kickMember(app::Services& s, Request& r) { return done(kick(s, actOf(r))); }

// Gives an empty string when the user's row is gone, so old bans and log entries can still be
// listed.
std::string nameOf(store::Connection& c, const std::string& userId) {
  auto st = c.query("SELECT display_name FROM users WHERE id = ?", userId);
  return st.step() ? st.text(0) : "";
}

HandlerResult bans(app::Services& s, Request& r) {
  auto c = s.db.connect();
  VES_TRY(auto m, chat::requireServerPerm(c, r.param("server"), r.userId(), chat::Perm::BanMembers));
  // Lifted bans are listed too, told apart by isActive. The LEFT JOIN keeps bans whose user no
  // longer has a row; their names come out as empty strings. The reads below go by column
  // position, so a change to the SELECT must be matched there.
  auto st = c.query(
      "SELECT b.id, b.user_id, u.username, u.display_name, b.reason, b.actor_id, b.created_at, b.lifted_at "
      "FROM server_bans b LEFT JOIN users u ON u.id = b.user_id WHERE b.server_id = ? "
      "ORDER BY b.created_at DESC LIMIT ?",
      m.server.id, kListMax);
  json out = json::array();
  while (st.step()) {
    auto lifted = st.optInteger(7);
    out.push_back({{"id", st.text(0)},
                   {"userId", st.text(1)},
                   {"username", st.optText(2).value_or("")},
                   {"displayName", st.optText(3).value_or("")},
                   {"reason", st.optText(4) ? json(*st.optText(4)) : json(nullptr)},
                   {"actorDisplayName", nameOf(c, st.text(5))},
                   {"createdAt", clock::iso(st.integer(6))},
                   {"isActive", !lifted.has_value()},
                   {"liftedAt", lifted ? json(clock::iso(*lifted)) : json(nullptr)}});
  }
  return http::ok(out);
}

// The log is for whoever sees the moderation section of the settings.
bool mayReadLog(const chat::Membership& m) {
  using chat::Perm;
  // One of these permissions is enough, while the ban list asks for BanMembers itself.
  for (auto p : {Perm::ManageRoles, Perm::KickMembers, Perm::MuteMembers, Perm::BanMembers, Perm::TimeoutMembers})
    if (m.can(p)) return true;
  return false;
}

HandlerResult logs(app::Services& s, Request& r) {
  auto c = s.db.connect();
  VES_TRY(auto m, chat::loadMembership(c, r.param("server"), r.userId()));
  if (!mayReadLog(m)) return chat::errors::messageForbidden();
  // Entries can share a millisecond, and rowid then puts the later insert first. Each row costs
  // two more name lookups, so 200 rows mean 400 small queries.
  auto st = c.query(
      "SELECT id, action_type, actor_id, target_id, created_at, reason FROM moderation_logs WHERE server_id = ? "
      "ORDER BY created_at DESC, rowid DESC LIMIT ?",
      m.server.id, kListMax);
  json out = json::array();
  while (st.step())
    out.push_back({{"id", st.text(0)},
                   {"actionType", st.text(1)},
                   {"actorDisplayName", nameOf(c, st.text(2))},
                   {"targetDisplayName", nameOf(c, st.text(3))},
                   {"createdAt", clock::iso(st.integer(4))},
                   {"reason", st.optText(5) ? json(*st.optText(5)) : json(nullptr)}});
  return http::ok(out);
}

HandlerResult moveVoice(app::Services& s, Request& r) {
  VES_TRY(auto body, r.jsonObject());
  // Checks that the field is there; moveToVoiceChannel decides whether the channel exists, is in
  // this server and is a voice channel.
  VES_TRY(auto channelId, http::requireString(body, "channelId", "moderation.move_target_channel_invalid"));
  return done(moveToVoiceChannel(s, actOf(r), channelId));
}

}  // namespace

void bindModerationRoutes(const Binder& bind) {
  // The handlers read "server" and "user" with r.param, so these names must match theirs. DELETE
  // on the bare member path is the kick.
  const std::string M = "/servers/{server:uuid}/members/{user:uuid}";
  bind("PUT", M + "/mute", mute);
  bind("PUT", M + "/timeout", timeout);
  bind("DELETE", M + "/timeout", clearTimeout);
  bind("PUT", M + "/ban", applyBan);
  bind("DELETE", M + "/ban", clearBan);
  bind("PUT", M + "/voice-channel", moveVoice);
  bind("DELETE", M, kickMember);
  bind("GET", "/servers/{server:uuid}/bans", bans);
  bind("GET", "/servers/{server:uuid}/moderation/logs", logs);
}

}  // namespace vesmoro::admin
