/*
 * Writes the rows that make up a server and its membership: the server with its default role,
 * categories, channels and members. The functions run their statements on the connection they are
 * given and open no transaction themselves, so a multi-step change such as server creation is only
 * atomic inside the caller's. Server creation builds on the others: the server row comes first,
 * then its role, the owner's membership, and two categories whose new ids are passed on to place a
 * channel in each. Positions are worked out from the rows already stored, so the order of these
 * calls decides the order of the items.
 */
#include "chat/server_setup.h"

#include "chat/permissions.h"
#include "core/clock.h"
#include "core/crypto.h"

namespace vesmoro::chat {
// Categories and top-level channels share one level, so new items go after both.
int nextTopLevelPosition(store::Connection& c, const std::string& serverId) {
  // MAX without GROUP BY yields one row even when nothing matches, so an empty server gives NULL
  // and position 0. With categories up to 3 and loose channels up to 5 the result is 6; gaps left
  // by deleted items are not refilled.
  auto st = c.query(
      "SELECT MAX(p) FROM (SELECT MAX(position) AS p FROM channel_categories WHERE server_id = ?1 "
      "UNION ALL SELECT MAX(position) FROM channels WHERE server_id = ?1 AND category_id IS NULL)",
      serverId);
  st.step();
  return st.isNull(0) ? 0 : static_cast<int>(st.integer(0)) + 1;
}

std::string createCategory(store::Connection& c, const std::string& serverId, const std::string& name) {
  std::string id = crypto::newUuid();
  c.run("INSERT INTO channel_categories (id, server_id, name, position) VALUES (?, ?, ?, ?)", id,
        serverId, name, nextTopLevelPosition(c, serverId));
  return id;
}

std::string createChannel(store::Connection& c, const std::string& serverId, const std::string& name,
                          const std::string& type, const std::optional<std::string>& topic,
                          const std::optional<std::string>& categoryId) {
  int position = 0;
  if (categoryId) {
    // Channels inside a category are numbered on their own from 0, independent of the top level.
    auto st = c.query("SELECT MAX(position) FROM channels WHERE category_id = ?", *categoryId);
    st.step();
    position = st.isNull(0) ? 0 : static_cast<int>(st.integer(0)) + 1;
  } else {
    position = nextTopLevelPosition(c, serverId);
  }
  std::string id = crypto::newUuid();
  c.run(
      "INSERT INTO channels (id, server_id, name, type, topic, category_id, position, "
      "slowmode_seconds, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)",
      id, serverId, name, type, topic, categoryId, position, clock::nowMs());
  return id;
}

bool addMember(store::Connection& c, const std::string& serverId, const std::string& userId) {
  // The ignored insert changes no row, so a repeated join reports false and the first joined_at
  // stays.
  return c.run(
             "INSERT OR IGNORE INTO server_members (server_id, user_id, joined_at) VALUES (?, ?, ?)",
             serverId, userId, clock::nowMs()) > 0;
}

void removeMember(store::Connection& c, const std::string& serverId, const std::string& userId) {
  c.run("DELETE FROM member_roles WHERE server_id = ? AND user_id = ?", serverId, userId);
  c.run("DELETE FROM permission_overrides WHERE server_id = ? AND target_type = 'Member' AND target_id = ?",
        serverId, userId);
  // Read states carry no server id here, so they are found through the server's channels.
  c.run("DELETE FROM read_states WHERE user_id = ? AND channel_id IN (SELECT id FROM channels WHERE server_id = ?)",
        userId, serverId);
  c.run("DELETE FROM server_members WHERE server_id = ? AND user_id = ?", serverId, userId);
}

std::string createServer(store::Connection& c, const std::string& ownerId, const std::string& name) {
  std::string id = crypto::newUuid();
  c.run("INSERT INTO servers (id, name, owner_id, created_at) VALUES (?, ?, ?, ?)", id, name, ownerId,
        clock::nowMs());
  // Everyone gets this role through is_default, which is why no member_roles row is written for
  // the owner below.
  c.run(
      "INSERT INTO roles (id, server_id, name, permissions, position, is_default) "
      "VALUES (?, ?, '@everyone', ?, 0, 1)",
      crypto::newUuid(), id, static_cast<std::int64_t>(kDefaultEveryonePerms));
  addMember(c, id, ownerId);
  auto text = createCategory(c, id, "Text Channels");
  createChannel(c, id, "general", "text", std::nullopt, text);
  // The channel above sits in a category and does not count at the top level, so the two
  // categories get positions 0 and 1.
  auto voice = createCategory(c, id, "Voice Channels");
  createChannel(c, id, "General", "voice", std::nullopt, voice);
  return id;
}

}  // namespace vesmoro::chat
