/*
 * Turns database rows about servers, channels, roles, members and read states into the JSON that
 * handlers send to clients. The functions only read, and those that query take the caller's
 * connection, so they can run inside a transaction and see its changes. Optional values become
 * null instead of being left out, so a record keeps the same keys. Rows are read by column number,
 * which ties each SELECT list to the code that follows it. Single members and member pages go
 * through one shared row reader and so look alike.
 */
#include "chat/records.h"

#include "core/clock.h"

namespace vesmoro::chat {

std::string isoOrNull(std::int64_t ms) { return clock::iso(ms); }

// The overload for times that may be missing: an empty optional becomes JSON null, where the plain
// integer version always gives a string.
json isoOrNull(const std::optional<std::int64_t>& ms) {
  return ms ? json(clock::iso(*ms)) : json(nullptr);
}

// The permissions in the record are those of the given member, so a result must not be reused for
// another user. The member count is queried afresh on each call.
json serverJson(Context& ctx, store::Connection& c, const Membership& m) {
  auto count = c.query("SELECT COUNT(*) FROM server_members WHERE server_id = ?", m.server.id);
  // COUNT without grouping returns exactly one row, so the result of step needs no check.
  count.step();
  // Gives null both when the server has no such image and when no publicUrl hook is set, so a
  // missing hook does not fail the whole record.
  auto url = [&](const std::optional<std::string>& key) {
    return key && ctx.publicUrl ? json(ctx.publicUrl(*key)) : json(nullptr);
  };
  return {{"id", m.server.id},
          {"name", m.server.name},
          {"iconUrl", url(m.server.iconKey)},
          {"backgroundUrl", url(m.server.backgroundKey)},
          {"ownerId", m.server.ownerId},
          {"vanityCode", m.server.vanityCode ? json(*m.server.vanityCode) : json(nullptr)},
          {"currentUserPermissions", permNames(m.perms)},
          {"memberCount", count.integer(0)},
          {"createdAt", clock::iso(m.server.createdAt)}};
}

// The two permission sets differ: visibleChannelsJson passes the member's permissions worked out
// for this channel as effective, and the ones held across the server as serverWide.
json channelJson(const ChannelRow& ch, PermSet effective, PermSet serverWide) {
  return {{"id", ch.id},
          {"serverId", ch.serverId},
          {"name", ch.name},
          {"type", ch.type},
          {"topic", ch.topic ? json(*ch.topic) : json(nullptr)},
          {"categoryId", ch.categoryId ? json(*ch.categoryId) : json(nullptr)},
          {"position", ch.position},
          {"slowmodeSeconds", ch.slowmodeSeconds},
          {"effectivePermissions", permNames(effective)},
          {"currentUserPermissions", permNames(serverWide)}};
}

// Reads the statement's current row, so the caller must have stepped onto one.
json categoryJson(store::Statement& st) {
  return {{"id", st.text(0)}, {"serverId", st.text(1)}, {"name", st.text(2)}, {"position", st.integer(3)}};
}

json visibleChannelsJson(store::Connection& c, const Membership& m) {
  // The rules are loaded once for the whole server and handed to channelPerms for each channel,
  // which avoids a query per channel.
  auto rules = serverRules(c, m.server.id);
  json out = json::array();
  for (const auto& ch : serverChannels(c, m.server.id)) {
    PermSet p = channelPerms(m, ch, rules);
    // Without ViewChannel the channel is left out entirely, so the client does not learn that it
    // exists.
    if (has(p, Perm::ViewChannel)) out.push_back(channelJson(ch, p, m.perms));
  }
  return out;
}

json categoriesJson(store::Connection& c, const std::string& serverId) {
  // The id breaks ties between equal positions, so the order stays the same from call to call.
  auto st = c.query(
      "SELECT id, server_id, name, position FROM channel_categories WHERE server_id = ? "
      "ORDER BY position, id",
      serverId);
  json out = json::array();
  while (st.step()) out.push_back(categoryJson(st));
  return out;
}

json rolesJson(store::Connection& c, const std::string& serverId) {
  // The highest position comes first. The numbers below follow this column list, so a new column
  // belongs at the end unless the reads are renumbered.
  auto st = c.query(
      "SELECT id, name, color_hex, permissions, position, is_default, display_separately, mentionable "
      "FROM roles WHERE server_id = ? ORDER BY position DESC, name",
      serverId);
  json out = json::array();
  while (st.step()) {
    out.push_back({{"id", st.text(0)},
                   {"name", st.text(1)},
                   {"colorHex", st.isNull(2) ? json(nullptr) : json(st.text(2))},
                   {"permissions", permNames(static_cast<PermSet>(st.integer(3)))},
                   {"position", st.integer(4)},
                   {"isSystemDefault", st.boolean(5)},
                   {"displaySeparately", st.boolean(6)},
                   {"mentionable", st.boolean(7)}});
  }
  return out;
}

json overridesJson(store::Connection& c, const std::string& scopeId) {
  json out = json::array();
  for (const auto& r : scopeRules(c, scopeId)) {
    // At most one of the two flags is true, so at most one target id is filled in. For a rule that
    // is neither, the type is Everyone and both ids are null.
    bool role = r.target == OverrideTarget::Role, member = r.target == OverrideTarget::Member;
    out.push_back({{"targetType", role ? "Role" : member ? "Member" : "Everyone"},
                   {"targetRoleId", role ? json(r.targetId) : json(nullptr)},
                   {"targetUserId", member ? json(r.targetId) : json(nullptr)},
                   {"allowPermissions", permNames(r.allow)},
                   {"denyPermissions", permNames(r.deny)}});
  }
  return out;
}

json readStateJson(store::Connection& c, const std::string& channelId, const std::string& userId,
                   std::int64_t joinedAt) {
  // The LEFT JOIN keeps the read state even if no message has the stored number. The read time is
  // then still reported and just the message id is null.
  auto rs = c.query(
      "SELECT r.last_read_seq, r.last_read_at, msg.id FROM read_states r "
      "LEFT JOIN messages msg ON msg.seq = r.last_read_seq WHERE r.channel_id = ? AND r.user_id = ?",
      channelId, userId);
  // A user who has never read the channel has no row and starts from 0, so the join time alone
  // limits what counts as unread.
  std::int64_t lastSeq = 0;
  json lastAt = nullptr, lastId = nullptr;
  if (rs.step()) {
    lastSeq = rs.integer(0);
    lastAt = clock::iso(rs.integer(1));
    if (!rs.isNull(2)) lastId = rs.text(2);
  }
  // With 40 read last, and then 41 by the user, 42 deleted, and 43 and 44 by others after the user
  // joined, this gives a count of 2 and a first number of 43.
  auto un = c.query(
      "SELECT COUNT(*), MIN(seq) FROM messages WHERE channel_id = ? AND seq > ? AND author_id <> ? "
      "AND is_deleted = 0 AND created_at >= ?",
      channelId, lastSeq, userId, joinedAt);
  un.step();
  json firstAt = nullptr, firstId = nullptr;
  // MIN over no rows is null, which means nothing is unread. The count is then 0 and both
  // first-unread fields stay null.
  if (!un.isNull(1)) {
    // Looks the message up by seq alone, as the join above does, so seq must be unique across
    // channels and not just within one.
    auto first = c.query("SELECT id, created_at FROM messages WHERE seq = ?", un.integer(1));
    if (first.step()) {
      firstId = first.text(0);
      firstAt = clock::iso(first.integer(1));
    }
  }
  return {{"channelId", channelId},       {"unreadCount", un.integer(0)},
          {"firstUnreadAt", firstAt},     {"firstUnreadMessageId", firstId},
          {"lastReadAt", lastAt},         {"lastReadMessageId", lastId}};
}

namespace {

// memberFromRow reads these by number, with joined_at as 2 and mentions_enabled as 6, so the order
// must not change on one side only. Both member queries use this list.
constexpr const char* kMemberColumns =
    "user_id, nickname, joined_at, is_muted, is_text_muted, timed_out_until, mentions_enabled";

// Expects st to stand on a row of kMemberColumns and does not step it, so membersJson can call it
// in the middle of its loop. Each call makes one role query and, when the hook is set, one user
// lookup, so a page costs more queries as it grows.
json memberFromRow(Context& ctx, store::Connection& c, const std::string& serverId,
                   store::Statement& st) {
  std::string userId = st.text(0);
  // The hook may be unset or find no user. The member is still returned, with blank names, no
  // avatar and the status offline.
  std::optional<UserBrief> u = ctx.user ? ctx.user(c, userId) : std::nullopt;
  json roleIds = json::array();
  // The default role is left out and the highest role comes first. The role call for members
  // refuses the default role, so a list from here can be sent back to it as it is.
  auto roles = c.query(
      "SELECT mr.role_id FROM member_roles mr JOIN roles r ON r.id = mr.role_id "
      "WHERE mr.server_id = ? AND mr.user_id = ? AND r.is_default = 0 ORDER BY r.position DESC",
      serverId, userId);
  while (roles.step()) roleIds.push_back(roles.text(0));
  return {{"userId", userId},
          {"username", u ? u->username : ""},
          {"displayName", u ? u->displayName : ""},
          {"nickname", st.isNull(1) ? json(nullptr) : json(st.text(1))},
          {"avatarUrl", u && u->avatarUrl ? json(*u->avatarUrl) : json(nullptr)},
          {"status", u ? u->status : "offline"},
          {"roleIds", roleIds},
          {"isMuted", st.boolean(3)},
          {"isTextMuted", st.boolean(4)},
          {"timedOutUntil", isoOrNull(st.optInteger(5))},
          {"mentionsEnabled", st.boolean(6)},
          {"joinedAt", clock::iso(st.integer(2))},
          {"isBot", u ? u->isBot : false}};
}

}  // namespace

std::optional<json> memberJson(Context& ctx, store::Connection& c, const std::string& serverId,
                               const std::string& userId) {
  auto st = c.query(std::string("SELECT ") + kMemberColumns +
                        " FROM server_members WHERE server_id = ? AND user_id = ?",
                    serverId, userId);
  // No row means the user is not in this server, which callers must tell apart from a member whose
  // user lookup failed.
  if (!st.step()) return std::nullopt;
  return memberFromRow(ctx, c, serverId, st);
}

std::vector<json> membersJson(Context& ctx, store::Connection& c, const std::string& serverId,
                              const std::optional<std::pair<std::int64_t, std::string>>& after,
                              int limit) {
  std::vector<json> out;
  // The cursor compares the same pair the rows are sorted by, so members who joined in the same
  // millisecond are neither skipped nor repeated. After (1000, "b"), the rows (1000, "c") and
  // (1001, "a") follow, while (1000, "a") and (1000, "b") do not. Changing the sort order means
  // changing the condition too.
  auto st = after ? c.query(std::string("SELECT ") + kMemberColumns +
                                " FROM server_members WHERE server_id = ? AND (joined_at > ? OR "
                                "(joined_at = ? AND user_id > ?)) ORDER BY joined_at, user_id LIMIT ?",
                            serverId, after->first, after->first, after->second, limit)
                  : c.query(std::string("SELECT ") + kMemberColumns +
                                " FROM server_members WHERE server_id = ? ORDER BY joined_at, user_id "
                                "LIMIT ?",
                            serverId, limit);
  while (st.step()) out.push_back(memberFromRow(ctx, c, serverId, st));
  return out;
}

}  // namespace vesmoro::chat
