// Reaction roles: a reaction with the bound emoji on the bound message gives
// the member the role; taking the reaction away takes the role away.
#include <nlohmann/json.hpp>

#include "admin/routes.h"
#include "chat/access.h"
#include "chat/context.h"
#include "chat/errors.h"
#include "chat/text_rules.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "http/json_fields.h"

namespace vesmoro::admin {
namespace {

using http::HandlerResult;
using http::Request;
using http::Response;
using nlohmann::json;

// Puts the domain before the code: bad("role_invalid", ...) answers with
// "reaction_roles.role_invalid".
ApiError bad(const char* what, std::string message) {
  return ApiError::badRequest(std::string("reaction_roles.") + what, std::move(message));
}

// Reads by position, so the order must match kBindingSelect, and the statement must already stand
// on a row.
json bindingJson(store::Statement& st) {
  return {{"id", st.text(0)}, {"channelId", st.text(1)}, {"messageId", st.text(2)}, {"emojiKey", st.text(3)},
          {"roleId", st.text(4)}};
}

// Ends with a space so that callers can append their WHERE clause directly.
constexpr const char* kBindingSelect =
    "SELECT id, channel_id, message_id, emoji_key, role_id FROM reaction_role_bindings ";

HandlerResult list(app::Services& s, Request& r) {
  auto c = s.db.connect();
  VES_TRY(auto m, chat::requireServerPerm(c, r.param("server"), r.userId(), chat::Perm::ManageRoles));
  // The id settles the order of bindings created in the same millisecond, so the list does not
  // shuffle between calls.
  auto st = c.query(std::string(kBindingSelect) + "WHERE server_id = ? ORDER BY created_at, id", m.server.id);
  json out = json::array();
  while (st.step()) out.push_back(bindingJson(st));
  return http::ok(out);
}

// "unicode:<emoji>" or "custom:<id of an emoji of this server>".
bool validEmojiKey(store::Connection& c, const std::string& serverId, const std::string& key) {
  // The prefix "unicode:" is 8 characters long and "custom:" is 7, hence the two offsets. A key
  // with neither prefix is refused, as is a custom emoji that belongs to another server.
  if (key.rfind("unicode:", 0) == 0) return chat::isUnicodeEmoji(key.substr(8));
  if (key.rfind("custom:", 0) == 0)
    return c.query("SELECT 1 FROM custom_emojis WHERE id = ? AND server_id = ?", key.substr(7), serverId).step();
  return false;
}

HandlerResult create(app::Services& s, Request& r) {
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto channelId, http::requireString(body, "channelId", "reaction_roles.channel_invalid"));
  VES_TRY(auto messageId, http::requireString(body, "messageId", "reaction_roles.message_invalid"));
  VES_TRY(auto emojiKey, http::requireString(body, "emojiKey", "reaction_roles.emoji_key_invalid"));
  VES_TRY(auto roleId, http::requireString(body, "roleId", "reaction_roles.role_invalid"));
  const auto& serverId = r.param("server");
  // Made up front so that the new row can be read back by its id after the insert.
  const auto id = crypto::newUuid();
  // The checks and the insert share one transaction, so a binding is stored together with the
  // state it was checked against.
  return s.db.transaction([&](store::Connection& c) -> HandlerResult {
    VES_TRY(auto m, chat::requireServerPerm(c, serverId, r.userId(), chat::Perm::ManageRoles));
    auto channel = chat::findChannel(c, channelId);
    if (!channel || channel->serverId != serverId || channel->type != "text")
      return bad("channel_invalid", "Pick a text channel of this server.");
    // A deleted message counts as missing, and so does one from another channel.
    if (!c.query("SELECT 1 FROM messages WHERE id = ? AND channel_id = ? AND is_deleted = 0", messageId, channelId)
             .step())
      return bad("message_invalid", "That message is not in the channel.");
    if (!validEmojiKey(c, serverId, emojiKey)) return bad("emoji_key_invalid", "That emoji cannot be used.");
    auto role = c.query("SELECT position, is_default FROM roles WHERE id = ? AND server_id = ?", roleId, serverId);
    // step() has to come first: the columns can be read once it has found a row, and the position
    // is used just below.
    if (!role.step() || role.boolean(1)) return bad("role_invalid", "Pick a role of this server other than @everyone.");
    // Binding a role hands it out: only roles the binder could give themselves.
    if (!chat::mayManageRole(m.actor(), false, static_cast<int>(role.integer(0))))
      return bad("role_invalid", "You can only bind roles below your highest role.");
    // One emoji gives one role per message; other emojis on the same message may be bound to
    // further roles.
    if (c.query("SELECT 1 FROM reaction_role_bindings WHERE message_id = ? AND emoji_key = ?", messageId, emojiKey)
            .step())
      return ApiError::conflict("reaction_roles.binding_exists", "That emoji already gives a role on this message.");
    c.run("INSERT INTO reaction_role_bindings (id, server_id, channel_id, message_id, emoji_key, role_id, created_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)",
          id, serverId, channelId, messageId, emojiKey, roleId, clock::nowMs());
    // Reading the row back gives the reply the same shape as an entry of the list.
    auto st = c.query(std::string(kBindingSelect) + "WHERE id = ?", id);
    st.step();
    return http::ok(bindingJson(st));
  });
}

HandlerResult remove(app::Services& s, Request& r) {
  return s.db.transaction([&](store::Connection& c) -> HandlerResult {
    VES_TRY(auto m, chat::requireServerPerm(c, r.param("server"), r.userId(), chat::Perm::ManageRoles));
    // With server_id in the condition, a binding id from another server deletes 0 rows and is
    // answered as not found. The statement touches the binding alone, not the roles it has already
    // given.
    if (c.run("DELETE FROM reaction_role_bindings WHERE id = ? AND server_id = ?", r.param("binding"), m.server.id) == 0)
      return chat::errors::notFound("The binding was not found.");
    return Response::noContent();
  });
}

// Gives or takes the bound roles; someone who left the server is left alone.
void applyBindings(app::Services& s, const chat::ReactionChange& change) {
  // The transaction returns whether a role row really changed, which decides about the event
  // afterwards.
  bool changed = s.db.transaction([&](store::Connection& c) {
    if (!chat::isMember(c, change.serverId, change.userId)) return false;
    // Rebuilds the stored form of the key: kind "custom" and key "42" look for "custom:42". Both
    // sides must keep the same format, or no binding is found.
    auto st = c.query("SELECT role_id FROM reaction_role_bindings WHERE message_id = ? AND emoji_key = ?",
                      change.messageId, change.kind + ":" + change.key);
    // The roles are collected first, so that the query has been read to its end before
    // member_roles is written.
    std::vector<std::string> roles;
    while (st.step()) roles.push_back(st.text(0));
    // Counts rows that changed. Giving a role the member already has is ignored and adds 0, as
    // does taking one they lack.
    int n = 0;
    for (const auto& role : roles)
      n += change.added ? c.run("INSERT OR IGNORE INTO member_roles (server_id, user_id, role_id) VALUES (?, ?, ?)",
                                change.serverId, change.userId, role)
                        : c.run("DELETE FROM member_roles WHERE server_id = ? AND user_id = ? AND role_id = ?",
                                change.serverId, change.userId, role);
    return n > 0;
  });
  // Sent after the transaction, so whoever reloads the members on this event finds the new roles
  // stored.
  if (changed) s.hub.emit("server:" + change.serverId, "ServerMembersChanged", json{{"serverId", change.serverId}});
}

}  // namespace

void bindReactionRoleRoutes(const Binder& bind) {
  // The path names must match the r.param calls: "server" in all three handlers, "binding" in
  // remove.
  const std::string R = "/servers/{server:uuid}/reaction-roles";
  bind("GET", R, list);
  bind("POST", R, create);
  bind("DELETE", R + "/{binding:uuid}", remove);
}

void watchReactions(app::Services& s) {
  // The observer keeps a reference to s, so the services must outlive it. Each call adds a
  // registration; registerRoutes makes it once.
  chat::observeReactions([&s](const chat::ReactionChange& change) { applyBindings(s, change); });
}

}  // namespace vesmoro::admin
