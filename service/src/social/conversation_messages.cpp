// Conversation message calls: pages, send, edit, delete, report, reactions
// and attachments. Messages follow the channel rules for text, previews,
// files and reactions; delivery goes to each member's own group so every
// loaded list stays current, wherever the member is in the app.
#include <algorithm>

#include "app/api_routes.h"
#include "chat/message_input.h"
#include "chat/rate_limit.h"
#include "chat/text_rules.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "http/json_fields.h"
#include "notify/notify.h"
#include "social/conversations.h"
#include "social/people.h"
#include "storage/routes.h"

namespace vesmoro::social {

using nlohmann::json;
using http::HandlerResult;
using http::Request;
using http::Response;

namespace {

// kPageSize applies when the caller gives no limit or 0. The refusal texts in page, addReaction
// and report spell out 100, 20 and 500, so a new value here needs a new text there.
constexpr int kPageSize = 50;
constexpr int kPageMax = 100;
constexpr int kMaxDistinctReactions = 20;
constexpr size_t kReportReasonMax = 500;

// One limiter for the whole process, built on the first call. send uses the key user:conversation,
// so a user busy in one conversation can still write in another.
chat::RateLimiter& messageLimiter() {
  static chat::RateLimiter limiter{20, 10000};  // as in channels: 20 messages in any 10 seconds
  return limiter;
}
// Shared by edits, reactions and upload sessions, but each puts its own prefix before the user id
// (edit:, react:, upload:). The budgets are therefore separate: 30 edits do not use up any
// reactions.
chat::RateLimiter& actionLimiter() {
  static chat::RateLimiter limiter{30, 10000};
  return limiter;
}

ApiError messageNotFound() { return ApiError::notFound("messages.message_not_found", "The message was not found."); }

/// The caller must be a member; everyone else finds nothing.
Status requireMember(store::Connection& c, const std::string& id, const std::string& me) {
  if (!isConversationMember(c, id, me)) return conversationNotFound();
  return {};
}

// A deleted message and one that never existed give the same answer. Membership is not checked
// here, so callers run requireMember first; otherwise the answer would tell outsiders which
// messages exist.
Result<ConversationMessageRow> liveMessage(store::Connection& c, const std::string& conversationId,
                                           const std::string& messageId) {
  auto m = findConversationMessage(c, conversationId, messageId);
  if (!m || m->isDeleted) return messageNotFound();
  return *m;
}

/// In a direct conversation the other person's blocks and message setting
/// apply to every message, not only the first.
Status checkMayWrite(store::Connection& c, const std::string& id, const std::string& me) {
  // Anything but a direct conversation passes, and so does an id with no row. That is why
  // requireMember has to come before this check.
  auto st = c.query("SELECT type FROM conversations WHERE id = ?", id);
  if (!st.step() || st.text(0) != "direct") return {};
  for (const auto& other : conversationMemberIds(c, id))
    if (other != me)
      if (auto refusal = directMessageRefusal(c, me, other)) return *refusal;
  return {};
}

// The payload is wrapped in an array of one because the hub takes a list of event arguments. An
// empty member list sends nothing, which edit relies on.
void toMembers(app::Services& s, const std::vector<std::string>& members, const char* event, const json& payload) {
  for (const auto& u : members) s.hub.publishToUser(u, event, json::array({payload}));
}

// Text of up to 140 characters is kept whole. Longer text is cut to 137 and gets three dots, so
// 200 letters become 140 characters again. Without text the result is a fixed phrase for files, or
// empty.
std::string previewText(const std::string& content, bool hasFiles) {
  if (content.empty()) return hasFiles ? "Sent a file" : "";
  auto text = content;
  if (chat::charCount(text) > 140) {
    // Cut on a character boundary.
    size_t i = 0, n = 0;
    while (i < text.size() && n < 137) {
      // The first byte of a UTF-8 character tells its length: below 0x80 one byte, below 0xE0 two,
      // below 0xF0 three, else four. Stepping by that length keeps the cut from splitting a
      // character. If a broken last character pushes i past the end, substr stops at the end by
      // itself.
      unsigned char ch = static_cast<unsigned char>(text[i]);
      i += ch < 0x80 ? 1 : ch < 0xE0 ? 2 : ch < 0xF0 ? 3 : 4;
      ++n;
    }
    text = text.substr(0, i) + "...";
  }
  return text;
}

/// A committed new message reaches every member's own group, moves their
/// inboxes and notifies everybody but its author.
void announceNewMessage(app::Services& s, const ConversationMessageRow& row, const std::vector<std::string>& members,
                        bool hasFiles) {
  // One payload serves every member, so it is built with an empty viewer id and carries nobody's
  // own view of the reactions. The inner block lets go of the connection before publishing and
  // notifying start.
  json broadcast;
  {
    auto c = s.db.connect();
    broadcast = conversationMessageJson(s, c, row, "");
  }
  toMembers(s, members, "ConversationMessageCreated", broadcast);
  announceConversationUpdated(s, row.conversationId, members);
  std::vector<notify::Draft> drafts;
  for (const auto& u : members) {
    if (u == row.authorId) continue;
    notify::Draft d;
    d.userId = u;
    d.type = "conversation_message_received";
    d.actorId = row.authorId;
    d.conversationId = row.conversationId;
    d.conversationMessageId = row.id;
    // The title reuses the name already looked up for the broadcast, including the neutral one for
    // an account that is gone.
    d.title = broadcast["authorDisplayName"].get<std::string>();
    d.body = previewText(row.content, hasFiles);
    drafts.push_back(std::move(d));
  }
  notify::deliver(s, drafts);
}

// Pages run backwards through time: the client passes the oldestId of one answer as before to get
// the next older page. Each page itself is listed oldest first.
HandlerResult page(app::Services& s, Request& r) {
  const auto id = r.param("conversation");
  int limit = kPageSize;
  if (auto raw = r.queryValue("limit")) {
    // stoi throws both for text that is no number and for one too large for an int; both become
    // the same refusal.
    try {
      limit = std::stoi(*raw);
    } catch (...) {
      return invalidConversationRequest("limit must be a number.");
    }
    if (limit < 0 || limit > kPageMax) return invalidConversationRequest("limit must be from 0 to 100.");
    if (limit == 0) limit = kPageSize;
  }
  auto c = s.db.connect();
  VES_CHECK(requireMember(c, id, r.userId()));
  // Without before, the largest value makes the seq condition let the newest messages through.
  std::int64_t beforeSeq = INT64_MAX;
  if (auto before = r.queryValue("before"); before && !before->empty()) {
    // Uses findConversationMessage and not liveMessage on purpose of paging: a message deleted
    // since the last page still marks a position, so scrolling back from it keeps working.
    auto m = findConversationMessage(c, id, *before);
    if (!m) return messageNotFound();
    beforeSeq = m->seq;
  }
  // Asks for one row more than the page holds to learn whether older ones exist, without a second
  // count. For limit 50 it fetches up to 51; the 51st only sets hasMore.
  auto st = c.query(std::string("SELECT ") + kConversationMessageColumns +
                        " FROM conversation_messages WHERE conversation_id = ? AND is_deleted = 0 AND seq < ? "
                        "ORDER BY seq DESC LIMIT ?",
                    id, beforeSeq, limit + 1);
  std::vector<ConversationMessageRow> rows;
  while (st.step()) rows.push_back(readConversationMessage(st));
  bool hasMore = static_cast<int>(rows.size()) > limit;
  // The extra row is the oldest and sits last while the order is still newest first, so it must go
  // before the reversal. Dropping it afterwards would lose the newest message.
  if (hasMore) rows.pop_back();
  std::reverse(rows.begin(), rows.end());
  json list = json::array();
  for (const auto& m : rows) list.push_back(conversationMessageJson(s, c, m, r.userId()));
  return Response::json({{"messages", list},
                         {"hasMore", hasMore},
                         {"oldestId", rows.empty() ? json(nullptr) : json(rows.front().id)}});
}

// Validates the body first, then membership, then the uploaded files, and writes in a single
// transaction. Announcing waits until that transaction has succeeded, so members never hear of a
// message that was not stored.
HandlerResult send(app::Services& s, Request& r) {
  const auto me = r.userId();
  const auto id = r.param("conversation");
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto content, chat::messageContent(body, false));
  VES_TRY(auto attachments, chat::attachmentList(body));
  VES_TRY(auto preview, chat::linkPreviewInput(body));
  VES_TRY(auto replyTo, http::optionalString(body, "replyToMessageId", "messages.request_invalid"));
  if (body.contains("poll") && !body["poll"].is_null()) return invalidConversationRequest("Polls belong in server channels.");
  // Text may be empty as long as there is a file, and the other way round.
  if (content.empty() && attachments.empty())
    return ApiError::badRequest("messages.content_required", "The message is empty.");
  {
    // An early check, so that outsiders are turned away before storage is asked about any file. It
    // does not replace the one in the transaction, since membership may change in between.
    auto c = s.db.connect();
    VES_CHECK(requireMember(c, id, me));
  }
  // Files must come from this user's own uploads for this conversation.
  std::vector<storage::StoredObject> objects;
  for (const auto& a : attachments) {
    // objects grows in step with attachments, so index i means the same file in both when the rows
    // are written below.
    auto found = s.storage.uploadedObject(a.objectKey, storage::UploadKind::Attachment, me, id,
                                          "messages.attachment_upload_invalid");
    if (!found) return found.error();
    objects.push_back(*found);
  }
  const auto now = clock::nowMs();
  std::vector<std::string> members;
  VES_TRY(auto row, s.db.transaction([&](store::Connection& c) -> Result<ConversationMessageRow> {
    VES_CHECK(requireMember(c, id, me));
    VES_CHECK(checkMayWrite(c, id, me));
    // An empty replyToMessageId counts as no reply. A reply can only start from a live message of
    // the same conversation; if that one is deleted later, the reply stays.
    if (replyTo && !replyTo->empty() && !liveMessage(c, id, *replyTo))
      return ApiError::notFound("messages.reply_target_not_found", "The message answered was not found.");
    // Counted last, so a message refused for membership, blocks or a bad reply target does not use
    // up the sender's budget.
    if (auto wait = messageLimiter().hit(me + ":" + id, now))
      return ApiError::rateLimited("messages.rate_limited", *wait, "You are sending messages too fast.");
    auto row = insertConversationMessage(c, id, me, content, replyTo && !replyTo->empty() ? replyTo : std::nullopt,
                                         preview, now);
    // Key, type and size come from what storage reports, only the file name from the request.
    // ordinal keeps the order in which the sender listed the files, and attachmentsJson reads them
    // back by it.
    for (size_t i = 0; i < attachments.size(); ++i)
      c.run(
          "INSERT INTO conversation_message_attachments (id, message_id, object_key, file_name, content_type, "
          "size_bytes, ordinal) VALUES (?, ?, ?, ?, ?, ?, ?)",
          crypto::newUuid(), row.id, objects[i].key, attachments[i].fileName, objects[i].contentType,
          objects[i].sizeBytes, static_cast<int>(i));
    // Read in the same transaction as the insert, so the announcement goes to the members as they
    // were when the message was written.
    members = conversationMemberIds(c, id);
    return row;
  }));
  announceNewMessage(s, row, members, !attachments.empty());
  auto c = s.db.connect();
  // Built again for the sender as viewer, because the broadcast version belongs to no one in
  // particular.
  return Response::json(conversationMessageJson(s, c, row, me));
}

HandlerResult edit(app::Services& s, Request& r) {
  const auto me = r.userId();
  const auto id = r.param("conversation");
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto content, chat::messageContent(body, false));
  std::vector<std::string> members;
  VES_TRY(auto row, s.db.transaction([&](store::Connection& c) -> Result<ConversationMessageRow> {
    VES_CHECK(requireMember(c, id, me));
    VES_TRY(auto m, liveMessage(c, id, r.param("message")));
    if (m.authorId != me) return ApiError::forbidden("messages.operation_forbidden", "Only the author can edit a message.");
    // Text may be edited away entirely only when the message still has a file to show.
    bool hasFiles = c.query("SELECT 1 FROM conversation_message_attachments WHERE message_id = ?", m.id).step();
    if (content.empty() && !hasFiles) return ApiError::badRequest("messages.content_required", "The message is empty.");
    // Unchanged text leaves members empty, so there is no edit mark, no event and no use of the
    // rate budget. The caller still gets the message as its answer.
    if (content == m.content) return m;
    if (auto wait = actionLimiter().hit("edit:" + me, clock::nowMs()))
      return ApiError::rateLimited("common.rate_limited", *wait);
    c.run("UPDATE conversation_messages SET content = ?, edited_at = ? WHERE id = ?", content, clock::nowMs(), m.id);
    members = conversationMemberIds(c, id);
    // Read back so that the event and the answer carry the new text and edit time; m still holds
    // the old ones.
    return *findConversationMessage(c, id, m.id);
  }));
  auto c = s.db.connect();
  if (!members.empty()) toMembers(s, members, "ConversationMessageUpdated", conversationMessageJson(s, c, row, ""));
  return Response::json(conversationMessageJson(s, c, row, me));
}

// Clears the text, preview, files and reactions but keeps the row. Stored objects go only after
// the transaction, because a removed file could not be brought back if the database change failed.
HandlerResult remove(app::Services& s, Request& r) {
  const auto me = r.userId();
  const auto id = r.param("conversation");
  std::vector<std::string> members;
  std::vector<std::string> objectKeys;
  VES_TRY(auto row, s.db.transaction([&](store::Connection& c) -> Result<ConversationMessageRow> {
    VES_CHECK(requireMember(c, id, me));
    VES_TRY(auto m, liveMessage(c, id, r.param("message")));
    if (m.authorId != me) return ApiError::forbidden("messages.operation_forbidden", "Only the author can delete a message.");
    // The row stays as a marker so replies can say the original is gone.
    auto keys = c.query("SELECT object_key FROM conversation_message_attachments WHERE message_id = ?", m.id);
    while (keys.step()) objectKeys.push_back(keys.text(0));
    // The keys have to be collected before the attachment rows go, as nothing else here knows
    // which stored objects belonged to the message.
    c.run("UPDATE conversation_messages SET is_deleted = 1, content = '', link_preview = NULL WHERE id = ?", m.id);
    c.run("DELETE FROM conversation_message_attachments WHERE message_id = ?", m.id);
    c.run("DELETE FROM conversation_message_reactions WHERE message_id = ?", m.id);
    members = conversationMemberIds(c, id);
    return m;
  }));
  for (const auto& key : objectKeys) s.storage.remove(key);
  toMembers(s, members, "ConversationMessageDeleted", {{"conversationId", id}, {"messageId", row.id}});
  // The deleted message may have been the last one shown in the inbox, so members are told to
  // refresh the conversation too.
  announceConversationUpdated(s, id, members);
  return Response::noContent();
}

// Takes one report per person and message, and none on one's own message. The search for an
// earlier report and the insert share a transaction. No other member is told.
HandlerResult report(app::Services& s, Request& r) {
  const auto me = r.userId();
  const auto id = r.param("conversation");
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto reason, http::optionalString(body, "reason", "messages.request_invalid"));
  if (reason && chat::charCount(*reason) > kReportReasonMax)
    return ApiError::badRequest("messages.report_reason_too_long", "The report reason must be 500 characters or fewer.");
  VES_CHECK(s.db.transaction([&](store::Connection& c) -> Status {
    VES_CHECK(requireMember(c, id, me));
    VES_TRY(auto m, liveMessage(c, id, r.param("message")));
    if (m.authorId == me)
      return ApiError::badRequest("messages.self_report_forbidden", "You cannot report your own message.");
    if (c.query("SELECT 1 FROM conversation_message_reports WHERE message_id = ? AND reporter_id = ?", m.id, me).step())
      return ApiError::conflict("messages.report_already_exists", "You have already reported this message.");
    // An empty reason is stored as NULL, the same as one left out.
    c.run("INSERT INTO conversation_message_reports (id, message_id, reporter_id, reason, created_at) VALUES (?, ?, ?, ?, ?)",
          crypto::newUuid(), m.id, me, reason && !reason->empty() ? reason : std::nullopt, clock::nowMs());
    return {};
  }));
  return Response::noContent();
}

/// Runs a reaction change (which says whether it added a reaction), tells the
/// members the new counts, tells the author of a new reaction and answers the
/// caller's view.
template <class F>
HandlerResult changeReactions(app::Services& s, Request& r, bool answerList, F&& change) {
  // change runs inside the transaction after the membership and live-message checks, so the
  // callers do not repeat them. If it returns an error, the handler ends there and nothing is sent
  // to anyone.
  const auto me = r.userId();
  const auto id = r.param("conversation");
  std::vector<std::string> members;
  bool added = false;
  VES_TRY(auto m, s.db.transaction([&](store::Connection& c) -> Result<ConversationMessageRow> {
    VES_CHECK(requireMember(c, id, me));
    VES_TRY(auto m, liveMessage(c, id, r.param("message")));
    VES_TRY(added, change(c, m));
    members = conversationMemberIds(c, id);
    return m;
  }));
  json answer;
  {
    // Counts are read after the transaction and rendered twice: with an empty viewer for the
    // shared event, and with the caller's id for the answer. The event also goes out when nothing
    // changed, as after removing a reaction that was not there.
    auto c = s.db.connect();
    toMembers(s, members, "ConversationMessageReactionUpdated",
              {{"conversationId", id}, {"messageId", m.id}, {"reactions", conversationReactionsJson(c, m.id, "")}});
    answer = {{"reactions", conversationReactionsJson(c, m.id, me)}};
  }
  // Reacting to one's own message notifies nobody, and neither does repeating a reaction, since
  // added is then false.
  if (added && m.authorId != me) {
    notify::Draft d;
    d.userId = m.authorId;
    d.type = "conversation_message_reacted";
    d.actorId = me;
    d.conversationId = id;
    d.conversationMessageId = m.id;
    d.title = "New reaction";
    d.body = previewText(m.content, false);
    notify::deliver(s, {d});
  }
  if (!answerList) return Response::noContent();
  return Response::json(answer);
}

HandlerResult addReaction(app::Services& s, Request& r) {
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto target, chat::reactionTarget(body));
  return changeReactions(s, r, true, [&](store::Connection& c, const ConversationMessageRow& m) -> Result<bool> {
    VES_CHECK(chat::checkEmojiUsable(c, target, r.userId()));
    // Looks for this reaction from anybody, not just the caller. Joining one already on the
    // message adds no new kind, so the limit matters only for a first use: with 20 kinds present,
    // a known one is accepted and a 21st refused.
    bool exists = c.query("SELECT 1 FROM conversation_message_reactions WHERE message_id = ? AND kind = ? AND emoji_key = ?",
                          m.id, target.kind, target.key)
                      .step();
    if (!exists) {
      auto count = c.query(
          "SELECT COUNT(DISTINCT kind || emoji_key) FROM conversation_message_reactions WHERE message_id = ?", m.id);
      count.step();
      if (count.integer(0) >= kMaxDistinctReactions)
        return invalidConversationRequest("A message can carry at most 20 different reactions.");
    }
    if (auto wait = actionLimiter().hit("react:" + r.userId(), clock::nowMs()))
      return ApiError::rateLimited("common.rate_limited", *wait);
    // Numbers start at 1 for the first reaction on a message and go up by one from the highest
    // left. They give reactions and the people behind them a stable order.
    auto seq = c.query("SELECT COALESCE(MAX(created_seq), 0) + 1 FROM conversation_message_reactions WHERE message_id = ?",
                       m.id);
    seq.step();
    c.run(
        "INSERT OR IGNORE INTO conversation_message_reactions (message_id, user_id, kind, emoji_key, created_seq) "
        "VALUES (?, ?, ?, ?, ?)",
        m.id, r.userId(), target.kind, target.key, seq.integer(0));
    // INSERT OR IGNORE skips a row that would be a duplicate and then reports 0 changes. That
    // turns a repeated request into a success without a second notification.
    return c.changes() > 0;
  });
}

HandlerResult removeReaction(app::Services& s, Request& r) {
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto target, chat::reactionTarget(body));
  return changeReactions(s, r, true, [&](store::Connection& c, const ConversationMessageRow& m) -> Result<bool> {
    c.run("DELETE FROM conversation_message_reactions WHERE message_id = ? AND user_id = ? AND kind = ? AND emoji_key = ?",
          m.id, r.userId(), target.kind, target.key);
    // False means nothing was added, which keeps changeReactions from notifying the author.
    return false;
  });
}

// Nobody moderates a conversation, so only a message's author clears its reactions.
HandlerResult clearReactions(app::Services& s, Request& r) {
  return changeReactions(s, r, false, [&](store::Connection& c, const ConversationMessageRow& m) -> Result<bool> {
    if (m.authorId != r.userId())
      return ApiError::forbidden("messages.operation_forbidden", "Only the author can clear a message's reactions.");
    c.run("DELETE FROM conversation_message_reactions WHERE message_id = ?", m.id);
    return false;
  });
}

HandlerResult reactionDetails(app::Services& s, Request& r) {
  // The query values are put into the JSON shape of a request body, so chat::reactionTarget
  // applies the same rules here as when reacting.
  json q = json::object();
  if (auto u = r.queryValue("unicodeEmoji")) q["unicodeEmoji"] = *u;
  if (auto cu = r.queryValue("customEmojiId")) q["customEmojiId"] = *cu;
  VES_TRY(auto target, chat::reactionTarget(q));
  const auto id = r.param("conversation");
  auto c = s.db.connect();
  VES_CHECK(requireMember(c, id, r.userId()));
  VES_TRY(auto m, liveMessage(c, id, r.param("message")));
  json entries = json::array();
  for (auto entry : conversationReactionsJson(c, m.id, r.userId())) {
    // Keeps only the reaction asked for. If nobody used it, the answer is an empty list and not an
    // error.
    if (entry["kind"] != target.kind || entry["key"] != target.key) continue;
    json users = json::array();
    auto st = c.query(
        "SELECT user_id FROM conversation_message_reactions WHERE message_id = ? AND kind = ? AND emoji_key = ? "
        "ORDER BY created_seq",
        m.id, target.kind, target.key);
    while (st.step()) {
      auto u = userJson(s, c, st.text(0), false);
      // People without a user record are left out, so this list can be shorter than the reaction's
      // count.
      if (!u) continue;
      (*u)["isCurrentUser"] = st.text(0) == r.userId();
      users.push_back(std::move(*u));
    }
    entry["users"] = users;
    entries.push_back(entry);
  }
  return Response::json({{"reactions", entries}});
}

HandlerResult attachmentSession(app::Services& s, Request& r) {
  const auto id = r.param("conversation");
  VES_TRY(auto request, storage::readUploadSessionBody(r, storage::UploadKind::Attachment, id,
                                                       "messages.attachment_upload_invalid"));
  {
    // Uses the same write check as send, so nobody uploads a file for a direct conversation that
    // would refuse the message. The block ends the connection's scope before storage is called.
    auto c = s.db.connect();
    VES_CHECK(requireMember(c, id, r.userId()));
    VES_CHECK(checkMayWrite(c, id, r.userId()));
  }
  if (auto wait = actionLimiter().hit("upload:" + r.userId(), clock::nowMs()))
    return ApiError::rateLimited("messages.attachment_rate_limited", *wait, "Too many uploads.");
  VES_TRY(auto session, s.storage.createUploadSession(request));
  return Response::json(session);
}

HandlerResult attachmentUrl(app::Services& s, Request& r) {
  const auto id = r.param("conversation");
  auto c = s.db.connect();
  VES_CHECK(requireMember(c, id, r.userId()));
  VES_TRY(auto m, liveMessage(c, id, r.param("message")));
  // The attachment must belong to the message in the path. Its id under another message is not
  // found, so the membership check above covers the file as well.
  auto st = c.query("SELECT object_key FROM conversation_message_attachments WHERE id = ? AND message_id = ?",
                    r.param("attachment"), m.id);
  if (!st.step()) return ApiError::notFound("common.not_found", "The attachment was not found.");
  return Response::json({{"url", s.storage.accessUrl(st.text(0), std::chrono::hours(1))}});
}

}  // namespace

// Posts a plain text message on behalf of authorId, who must be a member. Content rules,
// checkMayWrite and the rate limit are parts of send and do not run here, so a caller that needs
// them applies them first.
Result<json> postConversationMessage(app::Services& s, const std::string& conversationId, const std::string& authorId,
                                     const std::string& content) {
  std::vector<std::string> members;
  VES_TRY(auto row, s.db.transaction([&](store::Connection& c) -> Result<ConversationMessageRow> {
    VES_CHECK(requireMember(c, conversationId, authorId));
    members = conversationMemberIds(c, conversationId);
    return insertConversationMessage(c, conversationId, authorId, content, std::nullopt, std::nullopt, clock::nowMs());
  }));
  announceNewMessage(s, row, members, false);
  auto c = s.db.connect();
  return conversationMessageJson(s, c, row, authorId);
}

void registerConversationMessageRoutes(http::Router& router, app::Services& s) {
  const app::ApiRoutes bind(router, s);
  // The names in braces are the ones the handlers pass to r.param; rename them in both places.
  const std::string C = "/conversations/{conversation:uuid}";
  const std::string M = C + "/messages/{message:uuid}";
  bind("GET", C + "/messages", page);
  bind("POST", C + "/messages", send);
  bind("POST", C + "/messages/attachments/upload-session", attachmentSession);
  bind("PATCH", M, edit);
  bind("DELETE", M, remove);
  bind("POST", M + "/report", report);
  bind("GET", M + "/attachments/{attachment:uuid}/access-url", attachmentUrl);
  bind("DELETE", M + "/reactions", clearReactions);
  bind("GET", M + "/reactions/details", reactionDetails);
  bind("PUT", M + "/reactions/me", addReaction);
  bind("DELETE", M + "/reactions/me", removeReaction);
}

}  // namespace vesmoro::social
