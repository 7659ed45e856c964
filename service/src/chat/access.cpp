/*
 * Reads servers, channels, roles and permission overrides from the store and combines them into a
 * member's standing. loadMembership builds the role-based context; loadChannelAccess adds the
 * rules of the channel and its category and lets channelPerms combine them. The functions work on
 * the caller's connection, so a handler can run a check and the change it guards in one
 * transaction.
 */
#include "chat/access.h"

#include "chat/errors.h"

namespace vesmoro::chat {
namespace {

// Reads columns by index in the order of kChannelColumns; a change to one needs the same change in
// the other.
ChannelRow readChannel(store::Statement& st) {
  ChannelRow r;
  r.id = st.text(0);
  r.serverId = st.text(1);
  r.name = st.text(2);
  r.type = st.text(3);
  r.topic = st.optText(4);
  r.categoryId = st.optText(5);
  r.position = static_cast<int>(st.integer(6));
  r.slowmodeSeconds = static_cast<int>(st.integer(7));
  return r;
}

constexpr const char* kChannelColumns =
    "id, server_id, name, type, topic, category_id, position, slowmode_seconds";

// Any text other than "Role" or "Member" reads as Everyone, so the spelling must match what is
// written to the table.
OverrideTarget targetFromText(const std::string& t) {
  if (t == "Role") return OverrideTarget::Role;
  if (t == "Member") return OverrideTarget::Member;
  return OverrideTarget::Everyone;
}

}  // namespace

std::optional<ServerRow> findServer(store::Connection& c, const std::string& serverId) {
  auto st = c.query(
      "SELECT id, name, owner_id, icon_key, background_key, vanity_code, created_at FROM servers "
      "WHERE id = ?",
      serverId);
  if (!st.step()) return std::nullopt;
  // The values fill ServerRow by position, so the SELECT order has to follow the struct's member
  // order.
  return ServerRow{st.text(0),    st.text(1),    st.text(2),   st.optText(3),
                   st.optText(4), st.optText(5), st.integer(6)};
}

std::optional<ChannelRow> findChannel(store::Connection& c, const std::string& channelId) {
  auto st = c.query(std::string("SELECT ") + kChannelColumns + " FROM channels WHERE id = ?",
                    channelId);
  if (!st.step()) return std::nullopt;
  return readChannel(st);
}

std::vector<ChannelRow> serverChannels(store::Connection& c, const std::string& serverId) {
  // The id breaks ties, which keeps the order stable when two channels share a position.
  auto st = c.query(std::string("SELECT ") + kChannelColumns +
                        " FROM channels WHERE server_id = ? ORDER BY position, id",
                    serverId);
  std::vector<ChannelRow> out;
  while (st.step()) out.push_back(readChannel(st));
  return out;
}

bool isMember(store::Connection& c, const std::string& serverId, const std::string& userId) {
  auto st = c.query("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?", serverId,
                    userId);
  return st.step();
}

int memberRank(store::Connection& c, const std::string& serverId, const std::string& userId) {
  // Roles at positions 3 and 7 give 7. MAX over no rows is NULL, which COALESCE turns into 0; an
  // aggregate without GROUP BY returns one row in either case, so the result of step() needs no
  // check.
  auto st = c.query(
      "SELECT COALESCE(MAX(r.position), 0) FROM member_roles mr JOIN roles r ON r.id = mr.role_id "
      "WHERE mr.server_id = ? AND mr.user_id = ? AND r.is_default = 0",
      serverId, userId);
  st.step();
  return static_cast<int>(st.integer(0));
}

Result<Membership> loadMembership(store::Connection& c, const std::string& serverId,
                                  const std::string& userId) {
  auto server = findServer(c, serverId);
  // An unknown server and one the user has not joined get the same answer, so an outsider cannot
  // tell that the server exists.
  if (!server || !isMember(c, serverId, userId)) return errors::serverNotFound();
  Membership m;
  m.server = std::move(*server);
  m.ctx.userId = userId;
  // The owner is read through m.server because *server has just been moved from.
  m.ctx.isOwner = m.server.ownerId == userId;
  auto def = c.query("SELECT permissions FROM roles WHERE server_id = ? AND is_default = 1", serverId);
  if (def.step()) m.ctx.everyonePerms = static_cast<PermSet>(def.integer(0));
  auto st = c.query(
      "SELECT r.id, r.permissions, r.position FROM member_roles mr JOIN roles r ON r.id = mr.role_id "
      "WHERE mr.server_id = ? AND mr.user_id = ? AND r.is_default = 0",
      serverId, userId);
  std::vector<int> positions;
  while (st.step()) {
    m.ctx.roleIds.push_back(st.text(0));
    // Role masks add up: 0b0011 and 0b0100 give 0b0111. The default role is left out of this query
    // because it is kept apart in everyonePerms.
    m.ctx.rolePerms |= static_cast<PermSet>(st.integer(1));
    positions.push_back(static_cast<int>(st.integer(2)));
  }
  m.rank = rankOf(positions);
  m.perms = serverPermissions(m.ctx);
  return m;
}

Result<Membership> requireServerPerm(store::Connection& c, const std::string& serverId,
                                     const std::string& userId, Perm perm) {
  VES_TRY(auto m, loadMembership(c, serverId, userId));
  if (!m.can(perm)) return errors::forbidden();
  return m;
}

// Rules come back in the order of the list they were stored from, which ordinal records.
std::vector<Override> scopeRules(store::Connection& c, const std::string& scopeId) {
  auto st = c.query(
      "SELECT target_type, target_id, allow_mask, deny_mask FROM permission_overrides "
      "WHERE scope_id = ? ORDER BY ordinal",
      scopeId);
  std::vector<Override> out;
  while (st.step())
    out.push_back({targetFromText(st.text(0)), st.text(1), static_cast<PermSet>(st.integer(2)),
                   static_cast<PermSet>(st.integer(3))});
  return out;
}

// Fetches a whole server's rules in one query, for callers that need many channels. A scope
// without rules has no entry, so lookups must allow for a missing key.
std::map<std::string, std::vector<Override>> serverRules(store::Connection& c,
                                                         const std::string& serverId) {
  auto st = c.query(
      "SELECT scope_id, target_type, target_id, allow_mask, deny_mask FROM permission_overrides "
      "WHERE server_id = ? ORDER BY scope_id, ordinal",
      serverId);
  std::map<std::string, std::vector<Override>> out;
  while (st.step())
    out[st.text(0)].push_back({targetFromText(st.text(1)), st.text(2),
                               static_cast<PermSet>(st.integer(3)),
                               static_cast<PermSet>(st.integer(4))});
  return out;
}

PermSet channelPerms(const Membership& m, const ChannelRow& ch,
                     const std::map<std::string, std::vector<Override>>& rules) {
  // Static because the lambda returns a reference, which must outlive the call to it.
  static const std::vector<Override> kNone;
  auto find = [&](const std::optional<std::string>& id) -> const std::vector<Override>& {
    if (!id) return kNone;
    auto it = rules.find(*id);
    return it == rules.end() ? kNone : it->second;
  };
  return channelPermissions(m.ctx, find(ch.categoryId), find(ch.id));
}

Result<ChannelAccess> loadChannelAccess(store::Connection& c, const std::string& channelId,
                                        const std::string& userId) {
  auto ch = findChannel(c, channelId);
  if (!ch) return errors::notFound("The channel was not found.");
  auto m = loadMembership(c, ch->serverId, userId);
  // The membership error is replaced, since passing on its server-not-found answer would reveal
  // that the channel exists.
  if (!m) return errors::notFound("The channel was not found.");
  std::map<std::string, std::vector<Override>> rules;
  // Loads just the two scopes that matter for this channel instead of the whole server's rules.
  rules[ch->id] = scopeRules(c, ch->id);
  if (ch->categoryId) rules[*ch->categoryId] = scopeRules(c, *ch->categoryId);
  PermSet perms = channelPerms(*m, *ch, rules);
  if (!has(perms, Perm::ViewChannel)) return errors::notFound("The channel was not found.");
  return ChannelAccess{std::move(*m), std::move(*ch), perms};
}

}  // namespace vesmoro::chat
