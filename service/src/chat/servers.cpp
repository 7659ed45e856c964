// Server calls: the server itself, its media, membership and member lists.
#include <algorithm>
#include <set>

#include "chat/errors.h"
#include "chat/handlers.h"
#include "chat/query.h"
#include "chat/records.h"
#include "chat/server_setup.h"
#include "chat/text_rules.h"
#include "core/clock.h"
#include "http/json_fields.h"
#include "voice/voice.h"

namespace vesmoro::chat::servers {
namespace {

using http::Response;

// Page size when the request names no limit.
constexpr int kDirectoryPage = 120;
// The error text in directory() repeats this number, so change both together.
constexpr int kDirectoryMax = 200;

// The event carries only the server id and not the changed data. Handlers call this after their
// transaction has succeeded, so a client that asks again on hearing it finds the stored change.
void announce(Context& ctx, const std::string& serverId, const char* event) {
  if (ctx.publish) ctx.publish(serverGroup(serverId), event, {{"serverId", serverId}});
}

// Every member hears about a removed server through their own group, whether
// or not they opened it, and only once per connection.
void announceRemoved(Context& ctx, const std::vector<std::string>& members, const std::string& serverId) {
  if (ctx.publishToUsers) ctx.publishToUsers(members, "ServerRemoved", {{"serverId", serverId}});
}

// Someone who is no longer a member stops hearing the server and its channels.
void dropGroups(Context& ctx, const std::string& userId, const std::string& serverId,
                const std::vector<std::string>& channelIds) {
  // The caller passes the full list of the server's channels, whether or not the user could see
  // each one. It has to be collected before the rows are deleted when the server itself goes away.
  if (!ctx.removeFromGroup) return;
  ctx.removeFromGroup(userId, serverGroup(serverId));
  for (const auto& id : channelIds) ctx.removeFromGroup(userId, channelGroup(id));
}

std::vector<std::string> channelIdsOf(store::Connection& c, const std::string& serverId) {
  std::vector<std::string> out;
  for (const auto& ch : serverChannels(c, serverId)) out.push_back(ch.id);
  return out;
}

std::vector<std::string> memberIds(store::Connection& c, const std::string& serverId) {
  std::vector<std::string> out;
  auto st = c.query("SELECT user_id FROM server_members WHERE server_id = ?", serverId);
  while (st.step()) out.push_back(st.text(0));
  return out;
}

// Loads the membership afresh instead of reusing one the handler already holds. Called after an
// update on the same connection, it therefore answers with the new values, and it fails for a user
// who is not a member.
HandlerResult answerServer(Context& ctx, store::Connection& c, const std::string& serverId,
                           const std::string& userId) {
  VES_TRY(auto m, loadMembership(c, serverId, userId));
  return http::ok(serverJson(ctx, c, m));
}

enum class Media { Icon, Background };

const char* kindOf(Media m) { return m == Media::Icon ? "icon" : "background"; }
// The result is joined into SQL text, since a column name cannot be bound as a parameter. It must
// only ever return fixed names, never anything taken from a request.
const char* columnOf(Media m) { return m == Media::Icon ? "icon_key" : "background_key"; }

ApiError mediaInvalid(std::string why) {
  return ApiError::badRequest("moderation.server_media_invalid", std::move(why));
}

// A replaced or removed picture is deleted from storage once the change is stored.
void forgetObject(Context& ctx, const std::optional<std::string>& previous, const std::string& current) {
  // An upload completed twice with the same key gives previous equal to current, and deleting it
  // then would remove the picture in use.
  if (previous && *previous != current && ctx.removeObject) ctx.removeObject(*previous);
}

// First step of changing a picture: checks the announced type and the permission, then asks for an
// upload session. Nothing is written to the server row until mediaComplete names the finished
// object.
HandlerResult mediaSession(Context& ctx, Request& req, Media media) {
  VES_TRY(auto body, req.jsonObject());
  VES_TRY(auto fileName, http::requireString(body, "fileName", "moderation.server_media_invalid"));
  VES_TRY(auto type, http::requireString(body, "contentType", "moderation.server_media_invalid"));
  VES_TRY(auto size, http::requireInt(body, "size", "moderation.server_media_invalid"));
  if (type.rfind("image/", 0) != 0) return mediaInvalid("Only pictures can be used here.");
  {
    // The block gives the connection up before the upload service is called.
    auto c = ctx.db->connect();
    VES_TRY(auto m, requireServerPerm(c, req.param("server"), req.userId(), Perm::ManageServerSettings));
  }
  if (!ctx.createUploadSession) return errors::invalid("Uploads are not available.");
  VES_TRY(auto session, ctx.createUploadSession(req.userId(), kindOf(media), fileName, type, size));
  return http::ok(session);
}

// Second step: finds the caller's finished upload and points the server at it. The permission is
// checked once up front, so that a caller without it never reaches the upload lookup, and again
// inside the transaction, because it may have been taken away in between.
HandlerResult mediaComplete(Context& ctx, Request& req, Media media) {
  VES_TRY(auto body, req.jsonObject());
  VES_TRY(auto key, http::requireString(body, "objectKey", "moderation.server_media_invalid"));
  const auto& serverId = req.param("server");
  {
    auto c = ctx.db->connect();
    VES_TRY(auto m, requireServerPerm(c, serverId, req.userId(), Perm::ManageServerSettings));
  }
  if (!ctx.findUpload) return errors::invalid("Uploads are not available.");
  VES_TRY(auto object, ctx.findUpload(req.userId(), kindOf(media), key));
  // The type given when the session was opened was only the client's announcement, so the type
  // recorded for the found object is checked as well.
  if (object.contentType.rfind("image/", 0) != 0) return mediaInvalid("Only pictures can be used here.");
  std::optional<std::string> previous;
  VES_TRY(auto answer, ctx.db->transaction([&](store::Connection& c) -> HandlerResult {
    VES_TRY(auto m, requireServerPerm(c, serverId, req.userId(), Perm::ManageServerSettings));
    // Read in the same transaction as the update, so it is the key that this change replaces. It
    // lives outside the lambda because the old object is only removed after the transaction has
    // succeeded.
    previous = media == Media::Icon ? m.server.iconKey : m.server.backgroundKey;
    c.run(std::string("UPDATE servers SET ") + columnOf(media) + " = ? WHERE id = ?", object.objectKey,
          serverId);
    return answerServer(ctx, c, serverId, req.userId());
  }));
  // Reached only when the transaction succeeded; a failed one returns above and leaves the old
  // picture in storage, where the row still refers to it.
  forgetObject(ctx, previous, object.objectKey);
  announce(ctx, serverId, "ServerUpdated");
  return answer;
}

// Clears the column and then removes the stored object, in that order, so the row does not point
// at a deleted picture. When no picture was set, previous stays empty and only the event goes out.
HandlerResult mediaDelete(Context& ctx, Request& req, Media media) {
  const auto& serverId = req.param("server");
  std::optional<std::string> previous;
  VES_TRY(auto answer, ctx.db->transaction([&](store::Connection& c) -> HandlerResult {
    VES_TRY(auto m, requireServerPerm(c, serverId, req.userId(), Perm::ManageServerSettings));
    previous = media == Media::Icon ? m.server.iconKey : m.server.backgroundKey;
    c.run(std::string("UPDATE servers SET ") + columnOf(media) + " = NULL WHERE id = ?", serverId);
    return answerServer(ctx, c, serverId, req.userId());
  }));
  forgetObject(ctx, previous, "");
  announce(ctx, serverId, "ServerUpdated");
  return answer;
}

}  // namespace

HandlerResult list(Context& ctx, Request& req) {
  auto c = ctx.db->connect();
  // Servers appear in the order the user joined them; the id settles equal times so that the order
  // stays the same between calls.
  auto st = c.query(
      "SELECT s.id FROM servers s JOIN server_members m ON m.server_id = s.id WHERE m.user_id = ? "
      "ORDER BY m.joined_at, s.id",
      req.userId());
  json out = json::array();
  while (st.step()) {
    // A server whose membership cannot be loaded is left out instead of failing the whole list.
    auto m = loadMembership(c, st.text(0), req.userId());
    if (m) out.push_back(serverJson(ctx, c, *m));
  }
  return http::ok(out);
}

HandlerResult get(Context& ctx, Request& req) {
  auto c = ctx.db->connect();
  return answerServer(ctx, c, req.param("server"), req.userId());
}

HandlerResult create(Context& ctx, Request& req) {
  VES_TRY(auto body, req.jsonObject());
  VES_TRY(auto raw, http::requireString(body, "name", "moderation.server_name_required"));
  auto name = cleanName(raw, kServerNameMax);
  if (!name) return ApiError::badRequest("moderation.server_name_required", "The name is not valid.");
  // The new server and the answer describing it come from one transaction. No event is announced,
  // as the owner is the only member and gets the server in the answer.
  return ctx.db->transaction([&](store::Connection& c) -> HandlerResult {
    auto id = createServer(c, req.userId(), *name);
    return answerServer(ctx, c, id, req.userId());
  });
}

HandlerResult update(Context& ctx, Request& req) {
  VES_TRY(auto body, req.jsonObject());
  VES_TRY(auto raw, http::requireString(body, "name", "moderation.server_name_required"));
  auto name = cleanName(raw, kServerNameMax);
  if (!name) return ApiError::badRequest("moderation.server_name_required", "The name is not valid.");
  const auto& serverId = req.param("server");
  VES_TRY(auto answer, ctx.db->transaction([&](store::Connection& c) -> HandlerResult {
    VES_TRY(auto m, requireServerPerm(c, serverId, req.userId(), Perm::ManageServerSettings));
    c.run("UPDATE servers SET name = ? WHERE id = ?", *name, serverId);
    return answerServer(ctx, c, serverId, req.userId());
  }));
  announce(ctx, serverId, "ServerUpdated");
  return answer;
}

HandlerResult setVanity(Context& ctx, Request& req) {
  VES_TRY(auto body, req.jsonObject());
  VES_TRY(auto raw, http::optionalString(body, "code", "server.vanity_invalid_format"));
  // A missing field is refused because a null or blank code means clearing it, and leaving the
  // field out by mistake must not do that.
  if (body.find("code") == body.end()) return errors::invalid("The field 'code' is missing.");
  std::optional<std::string> code;
  if (raw && !trimText(*raw).empty()) {
    // The normalised form is what gets checked, compared with other servers and stored, so all
    // three steps see the same text.
    code = normaliseVanity(*raw);
    switch (checkVanity(*code)) {
      case VanityProblem::Length:
        return ApiError::badRequest("server.vanity_invalid_length", "Vanity code must be 3-32 characters.");
      case VanityProblem::Format:
        return ApiError::badRequest("server.vanity_invalid_format", "Use letters, digits, - and _.");
      case VanityProblem::Reserved:
        return ApiError::badRequest("server.vanity_reserved", "This code is reserved.");
      case VanityProblem::None: break;
    }
  }
  const auto& serverId = req.param("server");
  VES_TRY(auto answer, ctx.db->transaction([&](store::Connection& c) -> HandlerResult {
    VES_TRY(auto m, requireServerPerm(c, serverId, req.userId(), Perm::ManageServerSettings));
    if (code) {
      // The server's own row is excluded, so saving the code it already has is not a conflict. The
      // lookup shares the transaction with the update below.
      auto taken = c.query("SELECT 1 FROM servers WHERE vanity_code = ? AND id <> ?", *code, serverId);
      if (taken.step()) return ApiError::conflict("server.vanity_taken", "This code is taken.");
    }
    // An empty optional here clears the code.
    c.run("UPDATE servers SET vanity_code = ? WHERE id = ?", code, serverId);
    return answerServer(ctx, c, serverId, req.userId());
  }));
  announce(ctx, serverId, "ServerUpdated");
  return answer;
}

// Deletes the server and everything stored under it, for the owner only. Members and channels are
// read before the deletes because the events and group removals after the transaction need them,
// and by then the rows are gone.
HandlerResult remove(Context& ctx, Request& req) {
  const auto& serverId = req.param("server");
  std::vector<std::string> members, channels;
  VES_TRY(auto done, ctx.db->transaction([&](store::Connection& c) -> Result<bool> {
    VES_TRY(auto m, loadMembership(c, serverId, req.userId()));
    if (!m.isOwner()) return errors::forbidden("Only the owner can delete the server.");
    members = memberIds(c, serverId);
    channels = channelIdsOf(c, serverId);
    // Rows that do not hang off the server by a foreign key go explicitly.
    c.run("DELETE FROM messages WHERE channel_id IN (SELECT id FROM channels WHERE server_id = ?)", serverId);
    // Like the messages above, these rows are found through the channels table, so both deletes
    // must run before the channels are deleted.
    c.run("DELETE FROM read_states WHERE channel_id IN (SELECT id FROM channels WHERE server_id = ?)",
          serverId);
    c.run("DELETE FROM permission_overrides WHERE server_id = ?", serverId);
    c.run("DELETE FROM member_roles WHERE server_id = ?", serverId);
    c.run("DELETE FROM roles WHERE server_id = ?", serverId);
    c.run("DELETE FROM channels WHERE server_id = ?", serverId);
    c.run("DELETE FROM channel_categories WHERE server_id = ?", serverId);
    c.run("DELETE FROM server_members WHERE server_id = ?", serverId);
    c.run("DELETE FROM servers WHERE id = ?", serverId);
    return true;
  }));
  (void)done;
  // Notification happens after the transaction, so nobody is told about a removal that failed. It
  // uses the members' own groups, which do not depend on the server groups dropped next.
  announceRemoved(ctx, members, serverId);
  for (const auto& u : members) dropGroups(ctx, u, serverId, channels);
  return Response::noContent();
}

HandlerResult leave(Context& ctx, Request& req) {
  const auto& serverId = req.param("server");
  std::vector<std::string> channels;
  std::optional<json> voiceLeft;
  VES_TRY(auto done, ctx.db->transaction([&](store::Connection& c) -> Result<bool> {
    VES_TRY(auto m, loadMembership(c, serverId, req.userId()));
    channels = channelIdsOf(c, serverId);
    if (m.isOwner())
      return ApiError::badRequest("moderation.owner_cannot_leave", "The owner cannot leave the server.");
    // Takes the user out of voice in the same transaction as the membership, so no voice session
    // outlasts it. The value is set only when there is a change to tell the others.
    voiceLeft = voice::removeFromServer(c, serverId, req.userId());
    removeMember(c, serverId, req.userId());
    return true;
  }));
  (void)done;
  if (voiceLeft && ctx.publish) ctx.publish(serverGroup(serverId), "VoiceStateChanged", *voiceLeft);
  // The order matters here: the voice change goes out while the leaver is still in the server
  // group, while the member list change follows after they are dropped and reaches only those who
  // stay.
  dropGroups(ctx, req.userId(), serverId, channels);
  announce(ctx, serverId, "ServerMembersChanged");
  // Sent to the user's own group, since they no longer hear the server group. It lets their other
  // connections remove the server too.
  if (ctx.publish) ctx.publish(userGroup(req.userId()), "ServerRemoved", {{"serverId", serverId}});
  return Response::noContent();
}

HandlerResult setNickname(Context& ctx, Request& req) {
  VES_TRY(auto body, req.jsonObject());
  // Null or an empty text takes the nickname away, so a missing field has to be an error instead
  // of being read as that wish.
  if (body.find("nickname") == body.end()) return errors::invalid("The field 'nickname' is missing.");
  VES_TRY(auto raw, http::optionalString(body, "nickname", "common.request_invalid"));
  std::optional<std::string> nickname;
  if (raw && !raw->empty()) {
    nickname = cleanName(*raw, kNicknameMax);
    if (!nickname) return errors::invalid("The nickname must be 1-32 characters on one line.");
  }
  const auto& serverId = req.param("server");
  VES_TRY(auto member, ctx.db->transaction([&](store::Connection& c) -> Result<json> {
    VES_TRY(auto m, loadMembership(c, serverId, req.userId()));
    c.run("UPDATE server_members SET nickname = ? WHERE server_id = ? AND user_id = ?", nickname, serverId,
          req.userId());
    // The dereference relies on loadMembership having succeeded above in this same transaction:
    // the member's row exists, so there is a record to return.
    return *memberJson(ctx, c, serverId, req.userId());
  }));
  announce(ctx, serverId, "ServerMembersChanged");
  return http::ok(member);
}

HandlerResult iconSession(Context& ctx, Request& req) { return mediaSession(ctx, req, Media::Icon); }
HandlerResult iconComplete(Context& ctx, Request& req) { return mediaComplete(ctx, req, Media::Icon); }
HandlerResult iconDelete(Context& ctx, Request& req) { return mediaDelete(ctx, req, Media::Icon); }
HandlerResult backgroundSession(Context& ctx, Request& req) { return mediaSession(ctx, req, Media::Background); }
HandlerResult backgroundComplete(Context& ctx, Request& req) {
  return mediaComplete(ctx, req, Media::Background);
}
HandlerResult backgroundDelete(Context& ctx, Request& req) { return mediaDelete(ctx, req, Media::Background); }

HandlerResult members(Context& ctx, Request& req) {
  auto c = ctx.db->connect();
  VES_TRY(auto m, loadMembership(c, req.param("server"), req.userId()));
  // No cursor and a limit of 1073741824 rows, which in practice means the whole list in one
  // answer; directory() is the paged form.
  return http::ok(membersJson(ctx, c, m.server.id, std::nullopt, 1 << 30));
}

HandlerResult directory(Context& ctx, Request& req) {
  VES_TRY(int limit, queryNumber(req, "limit", kDirectoryPage, 1, kDirectoryMax,
                                 errors::invalid("limit must be a number from 1 to 200.")));
  // The cursor is "<joinedAt ms>.<user id>" of the last member of the previous page.
  std::optional<std::pair<std::int64_t, std::string>> after;
  // Without a cursor, or with an empty one, after stays unset and the listing starts at the first
  // member.
  if (auto cursor = req.queryValue("cursor"); cursor && !cursor->empty()) {
    auto dot = cursor->find('.');
    char* end = nullptr;
    long long at = dot == std::string::npos ? -1 : std::strtoll(cursor->substr(0, dot).c_str(), &end, 10);
    if (dot == std::string::npos || at < 0 || *end != '\0' || dot + 1 >= cursor->size())
      return ApiError::badRequest("moderation.member_list_cursor_invalid", "The cursor is not valid.");
    after = std::make_pair(static_cast<std::int64_t>(at), cursor->substr(dot + 1));
  }
  auto c = ctx.db->connect();
  VES_TRY(auto m, loadMembership(c, req.param("server"), req.userId()));
  // One extra row tells whether another page exists.
  auto page = membersJson(ctx, c, m.server.id, after, limit + 1);
  json next = nullptr;
  // With limit 120, up to 121 rows are fetched. If 121 come back, the extra one is cut off and the
  // cursor names the 120th, so the next page begins with the dropped row. Exactly 120 rows mean
  // the end, and nextCursor stays null.
  if (static_cast<int>(page.size()) > limit) {
    page.resize(limit);
    const auto& last = page.back();
    // The page holds the join time as ISO text, while the cursor needs milliseconds, so it is
    // converted back.
    auto joined = clock::parseIso(last["joinedAt"].get<std::string>()).value_or(0);
    next = std::to_string(joined) + "." + last["userId"].get<std::string>();
  }
  return http::ok({{"members", page}, {"nextCursor", next}});
}

HandlerResult readStates(Context& ctx, Request& req) {
  auto c = ctx.db->connect();
  VES_TRY(auto m, loadMembership(c, req.param("server"), req.userId()));
  // The join time is read once and handed to each channel's read state. The row exists because the
  // membership was just loaded.
  auto joined = c.query("SELECT joined_at FROM server_members WHERE server_id = ? AND user_id = ?",
                        m.server.id, req.userId());
  joined.step();
  std::int64_t joinedAt = joined.integer(0);
  // The permission rules are loaded once for the server and reused for each channel, instead of
  // being queried inside the loop.
  auto rules = serverRules(c, m.server.id);
  json out = json::array();
  for (const auto& ch : serverChannels(c, m.server.id)) {
    if (ch.type != "text" || !has(channelPerms(m, ch, rules), Perm::ViewChannel)) continue;
    out.push_back(readStateJson(c, ch.id, req.userId(), joinedAt));
  }
  return http::ok(out);
}

HandlerResult voiceState(Context& ctx, Request& req) {
  auto c = ctx.db->connect();
  VES_TRY(auto m, loadMembership(c, req.param("server"), req.userId()));
  // Every voice channel the caller can see, with whoever is in it (maybe nobody).
  auto rules = serverRules(c, m.server.id);
  json out = json::array();
  // Maps a channel id to its index in out. An index stays valid while the array grows, where a
  // reference to an element might not.
  std::map<std::string, std::size_t> at;
  for (const auto& ch : serverChannels(c, m.server.id)) {
    if (ch.type != "voice" || !has(channelPerms(m, ch, rules), Perm::ViewChannel)) continue;
    at[ch.id] = out.size();
    out.push_back({{"channelId", ch.id}, {"participants", json::array()}});
  }
  for (const auto& session : voice::serverSessions(c, m.server.id)) {
    auto slot = at.find(session.channelId);
    auto user = ctx.user(c, session.userId);
    // A missing slot means the channel is hidden from the caller, so its participants must not
    // show up. Sessions whose user cannot be found are skipped as well.
    if (slot == at.end() || !user) continue;
    // avatarUrl is always present in the record and stays null for a user without a picture.
    json who{{"userId", user->id}, {"displayName", user->displayName}, {"avatarUrl", nullptr}};
    if (user->avatarUrl) who["avatarUrl"] = *user->avatarUrl;
    out[slot->second]["participants"].push_back(std::move(who));
  }
  return http::ok(out);
}

}  // namespace vesmoro::chat::servers
