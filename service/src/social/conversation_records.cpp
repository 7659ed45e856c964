// Conversation rows and their records: summaries, members and messages.
#include "chat/message_records.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "social/conversations.h"
#include "social/people.h"

namespace vesmoro::social {

using nlohmann::json;

// The order is a contract with readConversationMessage, which reads by position from 0 for seq to
// 9 for link_preview. Add new columns at the end and read them there as well, or fields end up
// with each other's values.
const char* const kConversationMessageColumns =
    "seq, id, conversation_id, author_id, content, created_at, edited_at, is_deleted, reply_to_id, link_preview";

namespace {

json timeOrNull(const std::optional<std::int64_t>& ms) { return ms ? json(clock::iso(*ms)) : json(nullptr); }

json authorOf(app::Services& s, store::Connection& c, const std::string& id) {
  if (auto u = userJson(s, c, id, false)) return *u;
  // An account that is gone still has its messages; they show a neutral name.
  return {{"userId", id}, {"username", "deleted-user"}, {"displayName", "Deleted user"}, {"avatarUrl", nullptr}};
}

// Call it only when replyToId is set, as it is dereferenced unchecked. A missing original gives
// null author fields; a deleted one keeps its author but loses its text. The original's own reply
// is not followed, so a long chain of replies costs one lookup per message.
json replyJson(app::Services& s, store::Connection& c, const ConversationMessageRow& m) {
  auto r = findConversationMessage(c, m.conversationId, *m.replyToId);
  if (!r)
    return {{"authorId", nullptr}, {"authorDisplayName", nullptr}, {"authorAvatarUrl", nullptr},
            {"content", ""},       {"isDeleted", true}};
  auto a = authorOf(s, c, r->authorId);
  return {{"authorId", r->authorId},
          {"authorDisplayName", a["displayName"]},
          {"authorAvatarUrl", a["avatarUrl"]},
          {"content", r->isDeleted ? "" : r->content},
          {"isDeleted", r->isDeleted}};
}

// Access URLs are requested anew on each call with a lifetime of one hour. A client that keeps a
// message longer can get another from the access-url route.
json attachmentsJson(app::Services& s, store::Connection& c, const std::string& messageId) {
  auto st = c.query(
      "SELECT id, file_name, content_type, size_bytes, object_key FROM conversation_message_attachments "
      "WHERE message_id = ? ORDER BY ordinal",
      messageId);
  json out = json::array();
  while (st.step())
    out.push_back({{"id", st.text(0)},
                   {"fileName", st.text(1)},
                   {"contentType", st.text(2)},
                   {"sizeBytes", st.integer(3)},
                   {"url", s.storage.accessUrl(st.text(4), std::chrono::hours(1))}});
  return out;
}

}  // namespace

// Rows are handed over in the order the reactions were made. Pass an empty viewerId when the
// result goes to several people.
json conversationReactionsJson(store::Connection& c, const std::string& messageId, const std::string& viewerId) {
  auto st = c.query(
      "SELECT kind, emoji_key, user_id FROM conversation_message_reactions WHERE message_id = ? ORDER BY created_seq",
      messageId);
  std::vector<chat::ReactionRow> rows;
  while (st.step()) rows.push_back({st.text(0), st.text(1), st.text(2)});
  return chat::reactionEntriesJson(c, rows, viewerId);
}

std::optional<std::string> directConversationId(store::Connection& c, const std::string& a, const std::string& b) {
  // The smaller id always comes first, so both directions give one key: for users a1 and b2 it is
  // a1:b2 whoever asks. ensureDirectConversation builds the same key, and the two must stay alike
  // or existing conversations would no longer be found.
  auto st = c.query("SELECT id FROM conversations WHERE direct_key = ?", a < b ? a + ":" + b : b + ":" + a);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

bool isConversationMember(store::Connection& c, const std::string& conversationId, const std::string& userId) {
  return c.query("SELECT 1 FROM conversation_members WHERE conversation_id = ? AND user_id = ?", conversationId, userId)
      .step();
}

std::vector<std::string> conversationMemberIds(store::Connection& c, const std::string& conversationId) {
  // The user id settles ties in joined_at. Both members of a direct conversation get the same
  // time, so without it their order could vary.
  auto st = c.query("SELECT user_id FROM conversation_members WHERE conversation_id = ? ORDER BY joined_at, user_id",
                    conversationId);
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.text(0));
  return out;
}

std::vector<std::string> conversationPeers(store::Connection& c, const std::string& userId) {
  // ?1 is bound once and used twice: to find the user's conversations and to leave the user out.
  // DISTINCT lists someone who shares several conversations once.
  auto st = c.query(
      "SELECT DISTINCT o.user_id FROM conversation_members m JOIN conversation_members o "
      "ON o.conversation_id = m.conversation_id WHERE m.user_id = ?1 AND o.user_id <> ?1",
      userId);
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.text(0));
  return out;
}

// An unnamed conversation is titled by up to three other members in joining order, such as Ann,
// Ben, Cy, so the title differs from viewer to viewer. With nobody else to name it falls back to a
// fixed word.
std::string conversationTitle(store::Connection& c, const std::string& conversationId, const std::string& viewerId) {
  auto st = c.query("SELECT name FROM conversations WHERE id = ?", conversationId);
  if (st.step() && !st.isNull(0) && !st.text(0).empty()) return st.text(0);
  auto names = c.query(
      "SELECT u.display_name FROM conversation_members m JOIN users u ON u.id = m.user_id "
      "WHERE m.conversation_id = ? AND m.user_id <> ? ORDER BY m.joined_at, m.user_id LIMIT 3",
      conversationId, viewerId);
  std::string title;
  while (names.step()) title += (title.empty() ? "" : ", ") + names.text(0);
  return title.empty() ? "Conversation" : title;
}

// The statement must stand on a row, after a step that returned true, and must have selected
// kConversationMessageColumns first.
ConversationMessageRow readConversationMessage(store::Statement& st) {
  ConversationMessageRow r;
  r.seq = st.integer(0);
  r.id = st.text(1);
  r.conversationId = st.text(2);
  r.authorId = st.text(3);
  r.content = st.text(4);
  r.createdAt = st.integer(5);
  r.editedAt = st.optInteger(6);
  r.isDeleted = st.boolean(7);
  r.replyToId = st.optText(8);
  r.linkPreview = st.optText(9);
  return r;
}

// Returns deleted messages too, with isDeleted set, because paging and reply quotes need them. Use
// liveMessage where a deleted one should count as gone. A message id from another conversation
// gives nothing.
std::optional<ConversationMessageRow> findConversationMessage(store::Connection& c, const std::string& conversationId,
                                                              const std::string& messageId) {
  auto st = c.query(std::string("SELECT ") + kConversationMessageColumns +
                        " FROM conversation_messages WHERE id = ? AND conversation_id = ?",
                    messageId, conversationId);
  if (!st.step()) return std::nullopt;
  return readConversationMessage(st);
}

// The viewer affects only the reactions. For a deleted message the text, files, reactions and
// preview are blanked here too, whatever the row holds, while author and times remain.
json conversationMessageJson(app::Services& s, store::Connection& c, const ConversationMessageRow& m,
                             const std::string& viewerId) {
  auto author = authorOf(s, c, m.authorId);
  json preview = nullptr;
  // With exceptions switched off, parse returns a discarded value for broken JSON. Turning that
  // into null costs the message its preview only, instead of failing the whole list.
  if (m.linkPreview && !m.isDeleted) preview = json::parse(*m.linkPreview, nullptr, false);
  if (preview.is_discarded()) preview = nullptr;
  return {{"id", m.id},
          {"conversationId", m.conversationId},
          {"authorId", m.authorId},
          {"authorUsername", author["username"]},
          {"authorDisplayName", author["displayName"]},
          {"authorAvatarUrl", author["avatarUrl"]},
          {"content", m.isDeleted ? "" : m.content},
          {"createdAt", clock::iso(m.createdAt)},
          {"editedAt", timeOrNull(m.editedAt)},
          {"pinnedAt", nullptr},
          {"isDeleted", m.isDeleted},
          {"replyTo", m.replyToId ? replyJson(s, c, m) : json(nullptr)},
          {"forwardedFrom", nullptr},
          {"attachments", m.isDeleted ? json::array() : attachmentsJson(s, c, m.id)},
          {"reactions", m.isDeleted ? json::array() : conversationReactionsJson(c, m.id, viewerId)},
          {"linkPreview", preview},
          {"poll", nullptr}};
}

// Gives nothing for an unknown id and does not check whether the viewer is a member. st stays on
// its row while the other queries run, as its columns are read again at the end.
std::optional<json> conversationSummary(app::Services& s, store::Connection& c, const std::string& id,
                                        const std::string& viewerId) {
  auto st = c.query("SELECT type, name, owner_id, created_at, updated_at, last_message_at FROM conversations WHERE id = ?",
                    id);
  if (!st.step()) return std::nullopt;
  // Direct conversations created by ensureDirectConversation have no owner, so isOwner is false
  // for both members there.
  const auto ownerId = st.optText(2);
  json members = json::array();
  for (const auto& userId : conversationMemberIds(c, id)) {
    auto u = userJson(s, c, userId, true);
    if (!u) continue;
    (*u)["isOwner"] = ownerId && *ownerId == userId;
    members.push_back(std::move(*u));
  }
  json last = nullptr;
  // Skips deleted messages, so after a removal the one before it shows as the last. With none
  // left, lastMessage is null.
  auto m = c.query(std::string("SELECT ") + kConversationMessageColumns +
                       " FROM conversation_messages WHERE conversation_id = ? AND is_deleted = 0 ORDER BY seq DESC LIMIT 1",
                   id);
  if (m.step()) last = conversationMessageJson(s, c, readConversationMessage(m), viewerId);
  return json{{"id", id},
              {"type", st.text(0)},
              {"name", st.isNull(1) ? json(nullptr) : json(st.text(1))},
              {"members", members},
              {"lastMessage", last},
              {"lastMessageAt", timeOrNull(st.optInteger(5))},
              {"createdAt", clock::iso(st.integer(3))},
              {"updatedAt", clock::iso(st.integer(4))}};
}

// Calling it again for the same pair, in either order, returns the same id. It starts no
// transaction of its own; the caller's decides whether the conversation and its two member rows
// are stored together.
std::string ensureDirectConversation(store::Connection& c, const std::string& a, const std::string& b) {
  if (auto existing = directConversationId(c, a, b)) return *existing;
  const auto id = crypto::newUuid();
  const auto now = clock::nowMs();
  c.run("INSERT INTO conversations (id, type, direct_key, created_at, updated_at) VALUES (?, 'direct', ?, ?, ?)", id,
        a < b ? a + ":" + b : b + ":" + a, now, now);
  for (const auto& u : {a, b})
    c.run("INSERT INTO conversation_members (conversation_id, user_id, joined_at) VALUES (?, ?, ?)", id, u, now);
  return id;
}

// Stores the message and moves the conversation's times with it, so it belongs inside a
// transaction, as both message calls run it. No checks are made here.
ConversationMessageRow insertConversationMessage(store::Connection& c, const std::string& conversationId,
                                                 const std::string& authorId, const std::string& content,
                                                 const std::optional<std::string>& replyToId,
                                                 const std::optional<std::string>& linkPreview, std::int64_t nowMs) {
  const auto id = crypto::newUuid();
  c.run(
      "INSERT INTO conversation_messages (id, conversation_id, author_id, content, created_at, reply_to_id, link_preview) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      id, conversationId, authorId, content, nowMs, replyToId, linkPreview);
  c.run("UPDATE conversations SET last_message_at = ?, updated_at = ? WHERE id = ?", nowMs, nowMs, conversationId);
  // The insert does not set seq, so the row is read back to obtain it. The dereference holds
  // because the row was just written on this same connection.
  return *findConversationMessage(c, conversationId, id);
}

// Sends only the id, since a summary depends on its viewer; each client fetches its own. Call it
// after the change is committed, or a quick client reads the old state.
void announceConversationUpdated(app::Services& s, const std::string& conversationId,
                                 const std::vector<std::string>& members) {
  for (const auto& u : members)
    s.hub.publishToUser(u, "ConversationUpdated", json::array({json{{"conversationId", conversationId}}}));
}

}  // namespace vesmoro::social
