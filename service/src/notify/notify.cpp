// Storing notifications, their records and the counts that go with them.
#include "notify/notify.h"

#include <set>

#include "core/clock.h"
#include "core/crypto.h"
#include "notify/records.h"
#include "social/conversations.h"

namespace vesmoro::notify {

using nlohmann::json;

namespace {
// readRecord reads these by position, with the actor's name at 16 and avatar key at 17. Inserting
// or moving a column means renumbering there.
const char* const kColumns =
    "n.id, n.type, n.actor_id, n.server_id, s.name, n.channel_id, ch.name, n.message_id, n.conversation_id, "
    "n.conversation_message_id, n.friendship_id, n.title, n.body, n.is_read, n.created_at, n.read_at, "
    "u.display_name, u.avatar_key";
// Left joins keep a notification whose server, channel or actor row is gone; the joined names are
// then null. The trailing space matters, as callers append WHERE directly.
const char* const kFrom =
    " FROM notifications n LEFT JOIN servers s ON s.id = n.server_id LEFT JOIN channels ch ON ch.id = n.channel_id "
    "LEFT JOIN users u ON u.id = n.actor_id ";

json textOrNull(store::Statement& st, int i) { return st.isNull(i) ? json(nullptr) : json(st.text(i)); }

// Expects st to be positioned on a row selected with kColumns. The viewer matters because the
// conversation title is worked out for that person.
json readRecord(app::Services& s, store::Connection& c, store::Statement& st, const std::string& viewerId) {
  json actor = nullptr;
  // An actor id whose user row no longer exists gives a null actor, not a half-filled object.
  if (!st.isNull(2) && !st.isNull(16)) {
    auto avatarKey = st.optText(17);
    actor = {{"userId", st.text(2)},
             {"displayName", st.text(16)},
             {"avatarUrl", avatarKey ? json(s.storage.publicUrl(*avatarKey)) : json(nullptr)}};
  }
  json conversationName = nullptr;
  if (!st.isNull(8)) conversationName = social::conversationTitle(c, st.text(8), viewerId);
  auto readAt = st.optInteger(15);
  return {{"id", st.text(0)},
          {"type", st.text(1)},
          {"actor", actor},
          {"serverId", textOrNull(st, 3)},
          {"serverName", textOrNull(st, 4)},
          {"channelId", textOrNull(st, 5)},
          {"channelName", textOrNull(st, 6)},
          {"messageId", textOrNull(st, 7)},
          {"conversationId", textOrNull(st, 8)},
          {"conversationName", conversationName},
          {"conversationMessageId", textOrNull(st, 9)},
          {"friendshipId", textOrNull(st, 10)},
          {"title", st.text(11)},
          {"body", st.text(12)},
          {"isRead", st.boolean(13)},
          {"createdAt", clock::iso(st.integer(14))},
          {"readAt", readAt ? json(clock::iso(*readAt)) : json(nullptr)}};
}

}  // namespace

json notificationList(app::Services& s, store::Connection& c, const std::string& userId, int limit) {
  // Ordered by seq because drafts stored by one deliver call share the same created_at.
  auto st = c.query(std::string("SELECT ") + kColumns + kFrom + "WHERE n.user_id = ? ORDER BY n.seq DESC LIMIT ?",
                    userId, limit);
  json out = json::array();
  while (st.step()) out.push_back(readRecord(s, c, st, userId));
  return out;
}

std::int64_t unreadCount(store::Connection& c, const std::string& userId) {
  auto st = c.query("SELECT COUNT(*) FROM notifications WHERE user_id = ? AND is_read = 0", userId);
  // COUNT(*) without grouping yields one row even when nothing matches, so the result of step
  // needs no check.
  st.step();
  return st.integer(0);
}

json channelTagCounts(store::Connection& c, const std::string& userId) {
  // Replies and reactions also carry a channel_id but are filtered out by type, so these counts
  // can add up to less than unreadCount. A channel with no unread mentions is absent, not listed
  // with zero.
  auto st = c.query(
      "SELECT channel_id, COUNT(*) FROM notifications WHERE user_id = ? AND is_read = 0 AND channel_id IS NOT NULL "
      "AND type IN ('user_tagged', 'role_tagged') GROUP BY channel_id ORDER BY channel_id",
      userId);
  json out = json::array();
  while (st.step()) out.push_back({{"channelId", st.text(0)}, {"count", st.integer(1)}});
  return out;
}

// Sends full totals read afresh rather than differences, so a client can replace what it holds.
// The connection is released before publishing.
void publishCounts(app::Services& s, const std::string& userId) {
  json counts;
  {
    auto c = s.db.connect();
    counts = {{"unreadCount", unreadCount(c, userId)}, {"channelTagCounts", channelTagCounts(c, userId)}};
  }
  s.hub.publishToUser(userId, "NotificationCountsUpdated", json::array({counts}));
}

// Works in two phases: the rows are inserted in one transaction, then events go out from what was
// stored. Publishing inside the transaction could announce rows that are later rolled back.
void deliver(app::Services& s, const std::vector<Draft>& drafts) {
  std::vector<std::pair<std::string, std::string>> stored;  // recipient, notification id
  s.db.transaction([&](store::Connection& c) {
    const auto now = clock::nowMs();
    for (const auto& d : drafts) {
      // A draft without an actor skips both this test and the block test.
      if (d.actorId && *d.actorId == d.userId) continue;
      // Someone who blocked the actor hears nothing from them.
      if (d.actorId &&
          c.query("SELECT 1 FROM user_blocks WHERE blocker_id = ? AND blocked_id = ?", d.userId, *d.actorId).step())
        continue;
      // A recipient who no longer exists is passed over, so the rest of the batch is still stored.
      if (!c.query("SELECT 1 FROM users WHERE id = ?", d.userId).step()) continue;
      const auto id = crypto::newUuid();
      c.run(
          "INSERT INTO notifications (id, user_id, type, actor_id, server_id, channel_id, message_id, conversation_id, "
          "conversation_message_id, friendship_id, title, body, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          id, d.userId, d.type, d.actorId, d.serverId, d.channelId, d.messageId, d.conversationId,
          d.conversationMessageId, d.friendshipId, d.title, d.body, now);
      stored.emplace_back(d.userId, id);
    }
    return 0;
  });
  // A set, so someone with three stored drafts gets three NotificationCreated events but one
  // counts update.
  std::set<std::string> recipients;
  for (const auto& [userId, id] : stored) {
    json record;
    {
      auto c = s.db.connect();
      // Read back through the same joins and readRecord as the list, which gives the live event
      // the same shape as a listed record.
      auto st = c.query(std::string("SELECT ") + kColumns + kFrom + "WHERE n.id = ?", id);
      // The row may have disappeared since the commit; then no event is sent for it.
      if (!st.step()) continue;
      record = readRecord(s, c, st, userId);
    }
    s.hub.publishToUser(userId, "NotificationCreated", json::array({record}));
    recipients.insert(userId);
  }
  // Sent after all the records, so the totals include everything stored above.
  for (const auto& userId : recipients) publishCounts(s, userId);
}

void conversationVoicePing(app::Services& s, const std::string& conversationId, const std::string& actorUserId) {
  std::vector<Draft> drafts;
  {
    auto c = s.db.connect();
    auto who = c.query("SELECT display_name FROM users WHERE id = ?", actorUserId);
    const std::string name = who.step() ? who.text(0) : "Someone";
    for (const auto& member : social::conversationMemberIds(c, conversationId)) {
      if (member == actorUserId) continue;
      Draft d;
      d.userId = member;
      d.type = "conversation_voice_ping";
      d.actorId = actorUserId;
      d.conversationId = conversationId;
      d.title = name + " is calling";
      // Computed per member, since the title depends on who is looking.
      d.body = social::conversationTitle(c, conversationId, member);
      drafts.push_back(std::move(d));
    }
  }
  deliver(s, drafts);
}

}  // namespace vesmoro::notify
