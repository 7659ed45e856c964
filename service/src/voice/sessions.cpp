/*
 * Records who is in which voice room, entirely through SQL on the voice_sessions table, with no
 * state kept in memory. Entering a room replaces the user's row, leaving deletes it, and the
 * remaining queries read it back. No function here opens a transaction, so a caller that needs
 * several statements to take effect together, such as the delete and insert in enter, must hold
 * one.
 */
#include "voice/sessions.h"

#include "core/clock.h"
#include "voice/voice.h"

namespace vesmoro::voice {

namespace {
// These texts are stored in the scope column. Several queries below spell out 'channel'
// themselves, so a change here must be repeated there.
const char* scopeText(Scope s) { return s == Scope::Channel ? "channel" : "conversation"; }
}  // namespace

std::optional<Session> sessionOf(store::Connection& c, const std::string& userId) {
  auto st = c.query("SELECT scope, room_id, server_id FROM voice_sessions WHERE user_id = ?", userId);
  if (!st.step()) return std::nullopt;
  // Any stored text other than "channel" reads back as a conversation.
  const auto scope = st.text(0) == "channel" ? Scope::Channel : Scope::Conversation;
  return Session{{scope, st.text(1), st.optText(2)}, userId};
}

// A row without a server_id passes the membership check at once. When two users have the same
// joined_at, rowid settles their order.
std::vector<std::string> roomMembers(store::Connection& c, Scope scope, const std::string& roomId) {
  // Someone kicked or banned stays in the table until their client leaves,
  // but is no longer listed.
  auto st = c.query(
      "SELECT s.user_id FROM voice_sessions s WHERE s.scope = ? AND s.room_id = ? AND (s.server_id IS NULL OR "
      "EXISTS (SELECT 1 FROM server_members m WHERE m.server_id = s.server_id AND m.user_id = s.user_id)) "
      "ORDER BY s.joined_at, s.rowid",
      scopeText(scope), roomId);
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.text(0));
  return out;
}

std::optional<Room> enter(store::Connection& c, const Room& room, const std::string& userId) {
  auto before = sessionOf(c, userId);
  // Entering the room one is already in keeps the row and its joined_at, so the user keeps their
  // place in the list. The result looks the same as for a user who was in no room.
  if (before && before->room.scope == room.scope && before->room.id == room.id) return std::nullopt;
  c.run("DELETE FROM voice_sessions WHERE user_id = ?", userId);
  const bool channel = room.scope == Scope::Channel;
  // channel_id repeats the room id for channels and is null for conversations; channelOf and
  // serverSessions read it.
  c.run("INSERT INTO voice_sessions (user_id, scope, room_id, server_id, channel_id, joined_at) VALUES (?, ?, ?, ?, ?, ?)",
        userId, scopeText(room.scope), room.id, room.serverId,
        channel ? std::optional<std::string>(room.id) : std::nullopt, clock::nowMs());
  if (before) return before->room;
  return std::nullopt;
}

// The room is matched as well as the user, so a late leave cannot undo a move: after going from A
// to B, leaving A deletes nothing and returns false.
bool exitRoom(store::Connection& c, Scope scope, const std::string& roomId, const std::string& userId) {
  return c.run("DELETE FROM voice_sessions WHERE user_id = ? AND scope = ? AND room_id = ?", userId,
               scopeText(scope), roomId) > 0;
}

void clearAll(store::Connection& c) { c.run("DELETE FROM voice_sessions"); }

std::optional<std::string> channelOf(store::Connection& c, const std::string& userId) {
  auto st = c.query("SELECT channel_id FROM voice_sessions WHERE user_id = ? AND scope = 'channel'", userId);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

// The inner join drops users who are no longer members. Rows come in order of arrival across the
// whole server and are not grouped by channel.
std::vector<ChannelSession> serverSessions(store::Connection& c, const std::string& serverId) {
  auto st = c.query(
      "SELECT s.channel_id, s.user_id FROM voice_sessions s JOIN server_members m "
      "ON m.server_id = s.server_id AND m.user_id = s.user_id WHERE s.server_id = ? AND s.scope = 'channel' "
      "ORDER BY s.joined_at, s.rowid",
      serverId);
  std::vector<ChannelSession> out;
  while (st.step()) out.push_back({st.text(0), st.text(1)});
  return out;
}

std::optional<nlohmann::json> removeFromServer(store::Connection& c, const std::string& serverId,
                                               const std::string& userId) {
  // This has to run before the delete, because it finds the channel and the name through the row
  // being removed.
  auto st = c.query(
      "SELECT s.channel_id, u.display_name FROM voice_sessions s JOIN users u ON u.id = s.user_id "
      "WHERE s.user_id = ? AND s.server_id = ? AND s.scope = 'channel'",
      userId, serverId);
  if (!st.step()) return std::nullopt;
  nlohmann::json event{{"action", "left"},          {"channelId", st.text(0)}, {"userId", userId},
                       {"displayName", st.text(1)}, {"avatarUrl", nullptr}};
  c.run("DELETE FROM voice_sessions WHERE user_id = ? AND server_id = ?", userId, serverId);
  return event;
}

}  // namespace vesmoro::voice
