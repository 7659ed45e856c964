/*
 * Reads message rows and renders them as the JSON that clients receive. Queries select
 * kMessageColumns and hand each row to readMessageRow, which relies on that column order.
 * messageJson then gathers author, reply, attachments, reactions and poll with further queries on
 * the same connection. The viewer id only affects the flags that say whether this user reacted or
 * voted, so one row can be rendered for different people. Nothing here changes the database.
 */
#include "chat/message_records.h"

#include "chat/tallies.h"
#include "core/clock.h"

namespace vesmoro::chat {

using nlohmann::json;

// readMessageRow reads these by position. A new column belongs at the end, with a matching line
// there; inserting one in the middle would shift the fields after it.
const char* const kMessageColumns =
    "seq, id, channel_id, author_id, content, created_at, edited_at, pinned_at, is_deleted, reply_to_id, "
    "forwarded_channel_name, forwarded_author_name, link_preview";

namespace {

json timeOrNull(const std::optional<std::int64_t>& ms) { return ms ? json(clock::iso(*ms)) : json(nullptr); }

UserBrief authorOf(Context& ctx, store::Connection& c, const std::string& userId) {
  if (ctx.user)
    if (auto u = ctx.user(c, userId)) return *u;
  // An account that is gone still has its messages; they show a neutral name.
  return UserBrief{userId, "deleted-user", "Deleted user", std::nullopt, "offline", false};
}

// Gives a short view of the answered message. It does not go through messageJson, so a reply to a
// reply shows one level and cannot recurse along a chain.
json replyJson(Context& ctx, store::Connection& c, const std::string& channelId, const std::string& replyId) {
  auto st = c.query(std::string("SELECT ") + kMessageColumns + " FROM messages WHERE id = ? AND channel_id = ?",
                    replyId, channelId);
  // A row that cannot be found in this channel yields the same fields as a found one, marked
  // deleted, so clients need no special case.
  if (!st.step()) {
    return {{"authorId", nullptr}, {"authorDisplayName", nullptr}, {"authorAvatarUrl", nullptr},
            {"content", ""},       {"isDeleted", true}};
  }
  // A message only flagged as deleted still names its author, but its text is blanked.
  auto r = readMessageRow(st);
  auto a = authorOf(ctx, c, r.authorId);
  return {{"authorId", r.authorId},
          {"authorDisplayName", a.displayName},
          {"authorAvatarUrl", a.avatarUrl ? json(*a.avatarUrl) : json(nullptr)},
          {"content", r.isDeleted ? "" : r.content},
          {"isDeleted", r.isDeleted}};
}

// Addresses are made from the object key on each read and are not stored; without an accessUrl
// callback they are null.
json attachmentsJson(Context& ctx, store::Connection& c, const std::string& messageId) {
  auto st = c.query(
      "SELECT id, file_name, content_type, size_bytes, object_key FROM message_attachments WHERE message_id = ? "
      "ORDER BY ordinal",
      messageId);
  json out = json::array();
  while (st.step()) {
    out.push_back({{"id", st.text(0)},
                   {"fileName", st.text(1)},
                   {"contentType", st.text(2)},
                   {"sizeBytes", st.integer(3)},
                   {"url", ctx.accessUrl ? json(ctx.accessUrl(st.text(4))) : json(nullptr)}});
  }
  return out;
}

json pollJson(store::Connection& c, const std::string& messageId, const std::string& viewerId) {
  auto p = c.query("SELECT question, multiple_choice, closes_at FROM polls WHERE message_id = ?", messageId);
  // Most messages have no poll, and for them the result is JSON null.
  if (!p.step()) return nullptr;
  std::vector<std::pair<std::string, std::string>> options;
  auto o = c.query("SELECT id, label FROM poll_options WHERE message_id = ? ORDER BY ordinal", messageId);
  while (o.step()) options.emplace_back(o.text(0), o.text(1));
  std::vector<PollVote> votes;
  // Loads the votes with their user ids for the tally, but only counts and the viewer's own flag
  // go into the result.
  auto v = c.query("SELECT option_id, user_id FROM poll_votes WHERE message_id = ?", messageId);
  while (v.step()) votes.push_back({v.text(0), v.text(1)});
  auto tally = tallyPoll(options, votes, viewerId);
  json list = json::array();
  for (const auto& t : tally.options)
    list.push_back({{"id", t.id}, {"label", t.label}, {"voteCount", t.voteCount}, {"votedByCurrentUser", t.votedByCurrentUser}});
  // Whether a poll is closed is worked out on reading, so nothing has to run at closing time. With
  // closes_at 5000 it is open at 4999 and closed at 5000; without a closing time it stays open.
  auto closesAt = p.optInteger(2);
  return {{"question", p.text(0)},
          {"options", list},
          {"multipleChoice", p.boolean(1)},
          {"closesAt", timeOrNull(closesAt)},
          {"isClosed", closesAt && *closesAt <= clock::nowMs()},
          {"totalVoters", tally.totalVoters}};
}

}  // namespace

// The statement must already stand on a row, after a step that returned true, and must have
// selected kMessageColumns.
MessageRow readMessageRow(store::Statement& st) {
  MessageRow r;
  r.seq = st.integer(0);
  r.id = st.text(1);
  r.channelId = st.text(2);
  r.authorId = st.text(3);
  r.content = st.text(4);
  r.createdAt = st.integer(5);
  r.editedAt = st.optInteger(6);
  r.pinnedAt = st.optInteger(7);
  r.isDeleted = st.boolean(8);
  r.replyToId = st.optText(9);
  r.forwardedChannelName = st.optText(10);
  r.forwardedAuthorName = st.optText(11);
  r.linkPreview = st.optText(12);
  return r;
}

// The channel is part of the search, so an id from another channel is not found. Deleted messages
// are returned too; callers that must not use them check isDeleted or go through liveMessage.
std::optional<MessageRow> findMessage(store::Connection& c, const std::string& channelId,
                                      const std::string& messageId) {
  auto st = c.query(std::string("SELECT ") + kMessageColumns + " FROM messages WHERE id = ? AND channel_id = ?",
                    messageId, channelId);
  if (!st.step()) return std::nullopt;
  return readMessageRow(st);
}

json reactionsJson(store::Connection& c, const std::string& messageId, const std::string& viewerId) {
  // Sorted by when they were added, so the rows reach the grouping in a fixed order.
  auto st = c.query(
      "SELECT kind, emoji_key, user_id FROM message_reactions WHERE message_id = ? ORDER BY created_seq", messageId);
  std::vector<ReactionRow> rows;
  while (st.step()) rows.push_back({st.text(0), st.text(1), st.text(2)});
  return reactionEntriesJson(c, rows, viewerId);
}

namespace {
// A custom emoji as reactions show it; one deleted since keeps its id as its
// name and has no picture.
json customEmojiJson(store::Connection& c, const std::string& id) {
  auto st = c.query("SELECT name, object_key FROM custom_emojis WHERE id = ?", id);
  if (!st.step()) return {{"id", id}, {"name", id}, {"imageUrl", nullptr}};
  // The service-wide context is used because the reaction functions are not handed one.
  const auto& ctx = serviceContext();
  return {{"id", id}, {"name", st.text(0)}, {"imageUrl", ctx.publicUrl ? json(ctx.publicUrl(st.text(1))) : json(nullptr)}};
}
}  // namespace

json reactionEntriesJson(store::Connection& c, const std::vector<ReactionRow>& rows, const std::string& viewerId) {
  json out = json::array();
  // groupReactions turns one row per user and emoji into one entry per emoji with a count. Each
  // custom entry then costs a lookup for its name and picture.
  for (const auto& e : groupReactions(rows, viewerId)) {
    bool unicode = e.kind == "unicode";
    // Both emoji fields are present in each entry and one of them is null, so a client can tell
    // the kinds apart by either field or by kind.
    out.push_back({{"key", e.key},
                   {"kind", e.kind},
                   {"unicodeEmoji", unicode ? json(e.key) : json(nullptr)},
                   {"customEmoji", unicode ? json(nullptr) : customEmojiJson(c, e.key)},
                   {"count", e.count},
                   {"reactedByCurrentUser", e.reactedByCurrentUser}});
  }
  return out;
}

// Expects a row from readMessageRow and runs several queries for it, so the connection must not be
// closed before this returns.
json messageJson(Context& ctx, store::Connection& c, const MessageRow& m, const std::string& viewerId) {
  auto author = authorOf(ctx, c, m.authorId);
  json preview = nullptr;
  // The last argument turns off exceptions: text that is not valid JSON gives a discarded value,
  // which the next line turns into null. One bad preview therefore costs only itself, not the
  // whole list.
  if (m.linkPreview && !m.isDeleted) preview = json::parse(*m.linkPreview, nullptr, false);
  if (preview.is_discarded()) preview = nullptr;
  json forwarded = nullptr;
  // The stored channel name is what marks a message as forwarded; the author name alone would not.
  if (m.forwardedChannelName)
    forwarded = {{"channelName", *m.forwardedChannelName},
                 {"authorDisplayName", m.forwardedAuthorName ? *m.forwardedAuthorName : ""}};
  // A deleted message keeps its place in the list but shows nothing of itself.
  return {{"id", m.id},
          {"channelId", m.channelId},
          {"authorId", m.authorId},
          {"authorUsername", author.username},
          {"authorDisplayName", author.displayName},
          {"authorAvatarUrl", author.avatarUrl ? json(*author.avatarUrl) : json(nullptr)},
          {"content", m.isDeleted ? "" : m.content},
          {"createdAt", clock::iso(m.createdAt)},
          {"editedAt", timeOrNull(m.editedAt)},
          {"pinnedAt", timeOrNull(m.pinnedAt)},
          {"isDeleted", m.isDeleted},
          {"replyTo", m.replyToId ? replyJson(ctx, c, m.channelId, *m.replyToId) : json(nullptr)},
          {"forwardedFrom", forwarded},
          {"attachments", m.isDeleted ? json::array() : attachmentsJson(ctx, c, m.id)},
          {"reactions", m.isDeleted ? json::array() : reactionsJson(c, m.id, viewerId)},
          {"linkPreview", preview},
          {"poll", m.isDeleted ? json(nullptr) : pollJson(c, m.id, viewerId)}};
}

json messagesJson(Context& ctx, store::Connection& c, const std::vector<MessageRow>& rows,
                  const std::string& viewerId) {
  json out = json::array();
  // Keeps the order of the rows. The queries of messageJson are repeated for each one, so the cost
  // grows with the length of the list and callers should bound it.
  for (const auto& r : rows) out.push_back(messageJson(ctx, c, r, viewerId));
  return out;
}

}  // namespace vesmoro::chat
