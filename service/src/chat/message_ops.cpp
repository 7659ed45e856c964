/*
 * Holds the steps from which message calls are put together. A caller first obtains a
 * ChannelAccess, passes it to the write, slowmode and flood checks, then inserts the row, stores
 * its mentions and publishes. The database steps use the caller's connection and so can take part
 * in its transaction. Publishing goes through callbacks in Context and is skipped when they are
 * not set. Two process-wide observer lists let other code follow messages and reactions; an
 * observer hears only what is announced after it was added.
 */
#include "chat/message_ops.h"

#include "chat/errors.h"
#include "chat/mentions.h"
#include "chat/rate_limit.h"
#include "core/clock.h"
#include "core/crypto.h"

namespace vesmoro::chat {

// An error from loadChannelAccess is passed on unchanged. The returned access is meant for the
// later checks, which saves loading it again.
Result<ChannelAccess> readableChannel(store::Connection& c, const std::string& channelId, const std::string& userId) {
  VES_TRY(auto a, loadChannelAccess(c, channelId, userId));
  if (a.channel.type != "text") return errors::messagesInvalid("Voice channels have no messages.");
  if (!a.can(Perm::ReadMessageHistory)) return errors::messageForbidden("You may not read this channel's history.");
  return a;
}

// A message that is deleted, unknown or in another channel gives the same answer.
Result<MessageRow> liveMessage(store::Connection& c, const std::string& channelId, const std::string& messageId) {
  auto m = findMessage(c, channelId, messageId);
  if (!m || m->isDeleted) return errors::messageNotFound();
  return *m;
}

Result<std::int64_t> cursorSeq(store::Connection& c, const std::string& channelId,
                               const std::optional<std::string>& messageId) {
  // The largest possible number lets a "seq < ?" query begin at the newest message.
  if (!messageId || messageId->empty()) return INT64_MAX;
  // Deleted messages are accepted here, unlike in liveMessage, so paging goes on when the cursor
  // message was deleted between two pages.
  auto m = findMessage(c, channelId, *messageId);
  if (!m) return errors::messageNotFound();
  return m->seq;
}

Status checkMayWrite(store::Connection& c, const ChannelAccess& a) {
  if (!a.can(Perm::SendMessages)) return errors::messageForbidden("You may not send messages here.");
  // The owner skips the mute and timeout lookup but not the permission check above.
  if (a.member.isOwner()) return {};
  auto st = c.query("SELECT is_text_muted, timed_out_until FROM server_members WHERE server_id = ? AND user_id = ?",
                    a.channel.serverId, a.member.ctx.userId);
  if (st.step()) {
    // A timeout ends at its exact moment: with until at 5000, writing is blocked at 4999 and
    // allowed at 5000. An empty value means no timeout.
    auto until = st.optInteger(1);
    if (st.boolean(0) || (until && *until > clock::nowMs()))
      return ApiError::forbidden("messages.send_blocked", "You cannot send messages in this server right now.");
  }
  return {};
}

Status checkSlowmode(store::Connection& c, const ChannelAccess& a, std::int64_t nowMs) {
  if (a.channel.slowmodeSeconds <= 0) return {};
  if (a.can(Perm::ManageMessages) || a.can(Perm::EditChannels)) return {};
  // Deleted messages are not filtered out, so removing the last one does not shorten the wait.
  auto st = c.query("SELECT MAX(created_at) FROM messages WHERE channel_id = ? AND author_id = ?", a.channel.id,
                    a.member.ctx.userId);
  // MAX gives a row even when nothing matches, with NULL in it; that is a user's first message
  // here, which never waits.
  if (!st.step() || st.isNull(0)) return {};
  int wait = slowmodeWait(a.channel.slowmodeSeconds, st.integer(0), nowMs);
  if (wait > 0) return ApiError::rateLimited("messages.slowmode_rate_limited", wait, "Slowmode is on.");
  return {};
}

Status checkFloodLimit(Context& ctx, const std::string& userId, const std::string& channelId, std::int64_t nowMs) {
  // The key joins user and channel, so a burst in one channel does not use up the allowance in
  // another. A returned value is the wait to report; none means the message may go.
  if (auto wait = ctx.messageLimiter.hit(userId + ":" + channelId, nowMs))
    return ApiError::rateLimited("messages.rate_limited", *wait, "You are sending messages too fast.");
  return {};
}

MessageRow insertMessage(store::Connection& c, const NewMessage& m, std::int64_t nowMs) {
  std::string id = crypto::newUuid();
  c.run(
      "INSERT INTO messages (id, channel_id, author_id, content, created_at, reply_to_id, forwarded_channel_name, "
      "forwarded_author_name, link_preview) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      id, m.channelId, m.authorId, m.content, nowMs, m.replyToId, m.forwardedChannelName, m.forwardedAuthorName,
      m.linkPreview);
  // Read back because the database assigns seq, which the caller needs for ordering. The row was
  // just written on this connection, so the lookup finds it.
  return *findMessage(c, m.channelId, id);
}

void storeMentions(store::Connection& c, const ChannelAccess& a, const MessageRow& m) {
  // Old entries go first, so this can run again after an edit without leaving mentions the new
  // text no longer has.
  c.run("DELETE FROM message_mentions WHERE message_id = ?", m.id);
  const auto& serverId = a.channel.serverId;
  bool moderator = a.can(Perm::ManageMessages) || a.member.can(Perm::ManageRoles);
  MentionScope scope;
  scope.isMember = [&](const std::string& id) { return isMember(c, serverId, id); };
  scope.mayMentionRole = [&](const std::string& id) {
    // The default role is excluded, so writing its id does not become a way to mention everybody.
    auto st = c.query("SELECT mentionable FROM roles WHERE id = ? AND server_id = ? AND is_default = 0", id, serverId);
    return st.step() && (st.boolean(0) || moderator);
  };
  // Broadcasts wake everybody, so only moderators may send them.
  scope.mayMentionEveryone = moderator;
  auto resolved = resolveMentions(scanMentions(m.content), scope);
  for (const auto& id : resolved.userIds)
    c.run("INSERT INTO message_mentions (message_id, kind, target_id) VALUES (?, 'user', ?)", m.id, id);
  for (const auto& id : resolved.roleIds)
    c.run("INSERT INTO message_mentions (message_id, kind, target_id) VALUES (?, 'role', ?)", m.id, id);
  // Both broadcasts share one flag. It is written even when false, so an edit that removes
  // @everyone clears it.
  c.run("UPDATE messages SET mentions_everyone = ? WHERE id = ?", resolved.everyone || resolved.here, m.id);
}

namespace {
// The members who may view the channel, of those `among` accepts (all when empty).
std::vector<std::string> viewersAmong(store::Connection& c, const ChannelRow& ch, const std::string& ownerId,
                                      const std::function<bool(const std::string& userId)>& among) {
  // Loads members, roles and rules with a few queries for the whole server and computes the
  // permissions in memory, so the number of queries here does not grow with the members.
  std::map<std::string, MemberContext> members;
  PermSet everyone = 0;
  auto def = c.query("SELECT permissions FROM roles WHERE server_id = ? AND is_default = 1", ch.serverId);
  if (def.step()) everyone = static_cast<PermSet>(def.integer(0));
  auto st = c.query("SELECT user_id FROM server_members WHERE server_id = ?", ch.serverId);
  while (st.step()) {
    auto id = st.text(0);
    // Filtering before the roles are attached spares the permission calculation for users nobody
    // asked about.
    if (among && !among(id)) continue;
    // Starts with the default role's permissions and no other roles; the next query adds those.
    members[id] = MemberContext{id == ownerId, id, {}, everyone, 0};
  }
  auto roles = c.query(
      "SELECT mr.user_id, r.id, r.permissions FROM member_roles mr JOIN roles r ON r.id = mr.role_id "
      "WHERE mr.server_id = ? AND r.is_default = 0",
      ch.serverId);
  while (roles.step()) {
    // find rather than operator[], which would bring back members the filter left out.
    auto it = members.find(roles.text(0));
    if (it == members.end()) continue;
    it->second.roleIds.push_back(roles.text(1));
    it->second.rolePerms |= static_cast<PermSet>(roles.integer(2));
  }
  auto categoryRules = ch.categoryId ? scopeRules(c, *ch.categoryId) : std::vector<Override>{};
  auto ownRules = scopeRules(c, ch.id);
  std::vector<std::string> out;
  // The map is sorted by user id, and so is the result.
  for (const auto& [id, ctx] : members)
    if (has(channelPermissions(ctx, categoryRules, ownRules), Perm::ViewChannel)) out.push_back(id);
  return out;
}
}  // namespace

std::vector<std::string> channelViewers(store::Connection& c, const ChannelRow& ch, const std::string& ownerId) {
  return viewersAmong(c, ch, ownerId, {});
}

std::vector<std::string> connectedViewers(Context& ctx, store::Connection& c, const ChannelRow& ch,
                                          const std::string& ownerId) {
  // When isConnected is not set, the filter is empty and all viewers are returned, as from
  // channelViewers.
  return viewersAmong(c, ch, ownerId, ctx.isConnected);
}

void publishNewMessage(Context& ctx, const std::vector<std::string>& viewers, const nlohmann::json& message) {
  if (ctx.publishToUsers) ctx.publishToUsers(viewers, "NewMessage", message);
}

namespace {
// Created on first use, so an observer may register during static initialisation, whatever the
// order of the source files.
std::vector<MessageObserver>& messageObservers() {
  static std::vector<MessageObserver> observers;
  return observers;
}
}  // namespace

void observeMessages(MessageObserver observer) { messageObservers().push_back(std::move(observer)); }

// Calls observers one after another in the order they were added, on the caller's thread. An
// observer must not add another from inside its call, since growing the list would break this
// loop.
void announceMessageEvent(const MessageEvent& event) {
  for (const auto& o : messageObservers()) o(event);
}

namespace {
std::vector<ReactionObserver>& reactionObservers() {
  static std::vector<ReactionObserver> observers;
  return observers;
}
}  // namespace

void observeReactions(ReactionObserver observer) { reactionObservers().push_back(std::move(observer)); }

// Same rules as announceMessageEvent, with a list of its own.
void announceReactionChange(const ReactionChange& change) {
  for (const auto& o : reactionObservers()) o(change);
}

void publishToChannel(Context& ctx, const std::string& channelId, const char* event, const nlohmann::json& payload) {
  if (ctx.publish) ctx.publish(channelGroup(channelId), event, payload);
}

}  // namespace vesmoro::chat
