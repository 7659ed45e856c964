// Notifications from new channel messages: mentions of members and roles
// (and broadcasts) and replies, for members who may see the channel, within
// their own mention preference, channel level and mute; and reactions to a
// member's message.
#include <algorithm>
#include <map>
#include <set>

#include "chat/access.h"
#include "chat/mentions.h"
#include "chat/message_ops.h"
#include "core/clock.h"
#include "notify/notify.h"
#include "notify/records.h"

namespace vesmoro::notify {

namespace {

// Counted in bytes, not characters, and before the "..." is added, so a cut body can reach 143
// bytes.
constexpr size_t kBodyMax = 140;

/// What one member chose for the channel and the server.
struct Choices {
  // These defaults stand when the member has no row for the channel or the server.
  std::string level = "Default";
  bool muted = false;
  bool mentionsEnabled = true;
};

Choices choicesOf(store::Connection& c, const chat::ChannelRow& ch, const std::string& userId, std::int64_t now) {
  Choices out;
  auto st = c.query("SELECT level, muted_until FROM channel_notification_settings WHERE channel_id = ? AND user_id = ?",
                    ch.id, userId);
  if (st.step()) {
    out.level = st.text(0);
    // A mute whose time has passed counts as no mute, so nothing has to clear expired values.
    auto until = st.optInteger(1);
    out.muted = until && *until > now;
  }
  auto m = c.query("SELECT mentions_enabled FROM server_members WHERE server_id = ? AND user_id = ?", ch.serverId, userId);
  if (m.step()) out.mentionsEnabled = m.boolean(0);
  return out;
}

/// The message text with mention tokens shown as names, cut for a preview.
std::string readableBody(store::Connection& c, const std::string& serverId, const std::string& content) {
  std::string out;
  size_t i = 0;
  while (i < content.size()) {
    if (content.compare(i, 2, "<@") == 0) {
      const bool role = i + 2 < content.size() && content[i + 2] == '&';
      const size_t start = i + (role ? 3 : 2);
      const size_t end = content.find('>', start);
      // A token without a closing '>' or with something other than a UUID inside falls through,
      // and its characters are copied as ordinary text.
      if (end != std::string::npos && chat::isUuidText(std::string_view(content).substr(start, end - start))) {
        const auto id = content.substr(start, end - start);
        // A role is looked up within this server only. A user is found even after leaving it: the
        // left join then gives no nickname and the display name is used.
        auto st = role ? c.query("SELECT name FROM roles WHERE id = ? AND server_id = ?", id, serverId)
                       : c.query("SELECT COALESCE(m.nickname, u.display_name) FROM users u LEFT JOIN server_members m "
                                 "ON m.user_id = u.id AND m.server_id = ? WHERE u.id = ?",
                                 serverId, id);
        out += "@" + (st.step() ? st.text(0) : std::string(role ? "role" : "user"));
        i = end + 1;
        continue;
      }
    }
    out += content[i++];
  }
  if (out.size() > kBodyMax) {
    // out[cut] exists because out is longer than kBodyMax. If a two-byte character occupies bytes
    // 139 and 140, byte 140 is a continuation byte, so cut steps back to 139 and the whole
    // character is dropped.
    size_t cut = kBodyMax;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;  // stay on a character boundary
    out = out.substr(0, cut) + "...";
  }
  return out;
}

// Works out at most one draft per viewer, then hands the batch to deliver. The inner block ends
// the read connection before deliver opens its own transaction.
void onMessage(app::Services& s, const chat::MessageEvent& e) {
  std::vector<Draft> drafts;
  {
    auto c = s.db.connect();
    auto ch = chat::findChannel(c, e.channelId);
    auto server = chat::findServer(c, e.serverId);
    auto msg = c.query("SELECT content, reply_to_id, mentions_everyone FROM messages WHERE id = ?", e.messageId);
    if (!ch || !server || !msg.step()) return;
    const auto content = msg.text(0);
    const auto replyTo = msg.optText(1);
    const bool everyone = msg.boolean(2);

    std::set<std::string> users, roles;
    auto mentions = c.query("SELECT kind, target_id FROM message_mentions WHERE message_id = ?", e.messageId);
    while (mentions.step()) (mentions.text(0) == "user" ? users : roles).insert(mentions.text(1));
    std::optional<std::string> repliedAuthor;
    if (replyTo) {
      // A reply to a deleted message notifies nobody as a reply; mentions in it still count.
      auto st = c.query("SELECT author_id FROM messages WHERE id = ? AND is_deleted = 0", *replyTo);
      if (st.step()) repliedAuthor = st.text(0);
    }
    // An ordinary message stops here, before the viewer list and each member's settings are read.
    if (users.empty() && roles.empty() && !everyone && !repliedAuthor) return;

    auto author = c.query("SELECT display_name FROM users WHERE id = ?", e.authorId);
    const std::string authorName = author.step() ? author.text(0) : "Someone";
    const std::string where = " in #" + ch->name;
    // Built once, so all recipients of this message get the same preview.
    const auto body = readableBody(c, e.serverId, content);
    const auto now = clock::nowMs();

    for (const auto& viewer : chat::channelViewers(c, *ch, server->ownerId)) {
      if (viewer == e.authorId) continue;
      std::string type;
      // The first matching reason wins: a direct mention outranks a broadcast, and a broadcast
      // outranks roles. Broadcasts share the role_tagged type.
      if (users.count(viewer)) {
        type = "user_tagged";
      } else if (everyone) {
        type = "role_tagged";
      } else if (!roles.empty()) {
        // Holding several of the mentioned roles sets the same type again, so the viewer still
        // gets one draft.
        for (const auto& role : roles)
          if (c.query("SELECT 1 FROM member_roles WHERE server_id = ? AND user_id = ? AND role_id = ?", e.serverId,
                      viewer, role)
                  .step())
            type = "role_tagged";
      }
      const bool replied = repliedAuthor && *repliedAuthor == viewer;
      if (type.empty() && !replied) continue;
      // Settings are read only for viewers who already have a reason to be notified.
      auto choices = choicesOf(c, *ch, viewer, now);
      if (choices.muted || choices.level == "Nothing") continue;
      // The mention preference silences mentions, not answers to one's own words.
      if (!type.empty() && !choices.mentionsEnabled) type.clear();
      // A mention takes precedence when the message is also a reply to this viewer. With mentions
      // disabled the type was just cleared, so the same message arrives as reply_received instead
      // of being lost; without a reply it is dropped.
      if (type.empty() && replied) type = "reply_received";
      if (type.empty()) continue;
      Draft d;
      d.userId = viewer;
      d.type = type;
      d.actorId = e.authorId;
      d.serverId = e.serverId;
      d.channelId = e.channelId;
      d.messageId = e.messageId;
      d.title = type == "reply_received" ? authorName + " replied to you" + where : authorName + " mentioned you" + where;
      d.body = body;
      drafts.push_back(std::move(d));
    }
  }
  deliver(s, drafts);
}

// A reaction added to somebody's message tells its author, unless they no
// longer see the channel or silenced it.
void onReaction(app::Services& s, const chat::ReactionChange& r) {
  // Taking a reaction away creates nothing, and here it does not withdraw the earlier notification
  // either.
  if (!r.added) return;
  std::vector<Draft> drafts;
  {
    auto c = s.db.connect();
    auto ch = chat::findChannel(c, r.channelId);
    auto server = chat::findServer(c, r.serverId);
    auto msg = c.query("SELECT author_id, content FROM messages WHERE id = ? AND is_deleted = 0", r.messageId);
    if (!ch || !server || !msg.step()) return;
    const auto authorId = msg.text(0);
    // Reacting to one's own message is ignored before the costlier viewer lookup.
    if (authorId == r.userId) return;
    const auto viewers = chat::channelViewers(c, *ch, server->ownerId);
    if (std::find(viewers.begin(), viewers.end(), authorId) == viewers.end()) return;
    const auto choices = choicesOf(c, *ch, authorId, clock::nowMs());
    // The mention preference is not consulted, because a reaction is not a mention.
    if (choices.muted || choices.level == "Nothing") return;
    auto actor = c.query("SELECT display_name FROM users WHERE id = ?", r.userId);
    Draft d;
    d.userId = authorId;
    d.type = "message_reacted";
    d.actorId = r.userId;
    d.serverId = r.serverId;
    d.channelId = r.channelId;
    d.messageId = r.messageId;
    d.title = (actor.step() ? actor.text(0) : std::string("Someone")) + " reacted to your message in #" + ch->name;
    d.body = readableBody(c, r.serverId, msg.text(1));
    drafts.push_back(std::move(d));
  }
  // Outside the block, so the connection used for reading is gone before deliver starts its own.
  deliver(s, drafts);
}

}  // namespace

// Both callbacks hold s by reference, so the services object must outlive the subscriptions.
void observeChannelMessages(app::Services& s) {
  chat::observeMessages([&s](const chat::MessageEvent& e) { onMessage(s, e); });
  chat::observeReactions([&s](const chat::ReactionChange& r) { onReaction(s, r); });
}

}  // namespace vesmoro::notify
