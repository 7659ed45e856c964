// Channel message calls: pages, context, send, edit, delete, revisions.
#include <algorithm>
#include <set>

#include "chat/errors.h"
#include "chat/handlers.h"
#include "chat/message_input.h"
#include "chat/message_ops.h"
#include "chat/query.h"
#include "chat/tallies.h"
#include "chat/text_rules.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "http/json_fields.h"

namespace vesmoro::chat::messages {
namespace {

using http::Response;
using nlohmann::json;

// Used when limit is absent, and also when it is sent as 0.
constexpr int kPageSize = 50;
constexpr int kPageMax = 100;
// Applies to each side of the target separately, so one context answer can hold up to 100 + 1 +
// 100 messages.
constexpr int kContextMax = 100;

// A small non-negative number from the query, or the default when absent.
Result<int> queryCount(const Request& req, const char* name, int fallback, int max) {
  // A bad value is refused, not clamped: with a maximum of 100, "101", "-1", "5x" and an empty
  // value all give this error. The fallback is returned without a range check.
  return queryNumber(req, name, fallback, 0, max,
                     errors::messagesInvalid(std::string(name) + " must be a number from 0 to " + std::to_string(max) + "."));
}

// Keeps the order of the query. The statement must select kMessageColumns, because readMessageRow
// reads columns by position.
std::vector<MessageRow> rows(store::Statement st) {
  std::vector<MessageRow> out;
  while (st.step()) out.push_back(readMessageRow(st));
  return out;
}

// Has three outcomes: an empty optional when the poll is missing or null, a refusal when it is
// malformed, and otherwise the draft. Callers must therefore test the inner optional as well as
// the result.
Result<std::optional<PollDraft>> pollInput(const json& body) {
  auto it = body.find("poll");
  if (it == body.end() || it->is_null()) return std::optional<PollDraft>();
  auto invalid = ApiError::badRequest("messages.poll_invalid", "The poll is not valid.");
  if (!it->is_object()) return invalid;
  PollDraft d;
  auto q = it->find("question");
  auto opts = it->find("options");
  // The types are checked before get(), which throws on a mismatch instead of giving a refusal.
  if (q == it->end() || !q->is_string() || opts == it->end() || !opts->is_array()) return invalid;
  d.question = q->get<std::string>();
  for (const auto& o : *opts) {
    if (!o.is_string()) return invalid;
    d.options.push_back(o.get<std::string>());
  }
  // Null counts as absent for both optional fields, which leaves the defaults of PollDraft in
  // place.
  auto multi = it->find("multipleChoice");
  if (multi != it->end() && !multi->is_null()) {
    if (!multi->is_boolean()) return invalid;
    d.multipleChoice = multi->get<bool>();
  }
  auto hours = it->find("durationHours");
  if (hours != it->end() && !hours->is_null()) {
    // Fractions and quoted numbers such as 1.5 or "24" are refused here.
    if (!hours->is_number_integer()) return invalid;
    // Clamped while still 64 bits wide, because narrowing first could turn a huge value into a
    // plausible one: 5000000000 becomes 100000 here, where a bare cast to a 32-bit int would give
    // 705032704. Values below -1 become -1.
    d.durationHours = static_cast<int>(std::clamp<std::int64_t>(hours->get<std::int64_t>(), -1, 100000));
  }
  if (!normalisePoll(d)) return invalid;
  return std::optional<PollDraft>(d);
}

// Runs on the connection of the caller's transaction, so the message, its poll and the options are
// committed together or not at all.
void storePoll(store::Connection& c, const std::string& messageId, const PollDraft& d, std::int64_t now) {
  std::optional<std::int64_t> closesAt;
  // Widened before multiplying, since 1000 hours is already 3,600,000,000 ms and would overflow a
  // 32-bit int. Without a duration closesAt stays empty and is stored as such.
  if (d.durationHours) closesAt = now + static_cast<std::int64_t>(*d.durationHours) * 3600 * 1000;
  c.run("INSERT INTO polls (message_id, question, multiple_choice, closes_at) VALUES (?, ?, ?, ?)", messageId,
        d.question, d.multipleChoice, closesAt);
  // Records the sender's order of the options, counted from 0, so that it does not depend on their
  // ids.
  int ordinal = 0;
  for (const auto& label : d.options)
    c.run("INSERT INTO poll_options (id, message_id, label, ordinal) VALUES (?, ?, ?, ?)", crypto::newUuid(),
          messageId, label, ordinal++);
}

}  // namespace

// Reads newest first, so that LIMIT keeps the messages nearest the cursor, then turns the page
// round to run oldest to newest.
HandlerResult page(Context& ctx, Request& req) {
  VES_TRY(int limit, queryCount(req, "limit", kPageSize, kPageMax));
  // A limit of 0 would otherwise fetch one row, drop it as the surplus and answer an empty page
  // with hasMore set.
  if (limit == 0) limit = kPageSize;
  auto c = ctx.db->connect();
  VES_TRY(auto a, readableChannel(c, req.param("channel"), req.userId()));
  VES_TRY(auto beforeSeq, cursorSeq(c, a.channel.id, req.queryValue("before")));
  // Asks for one row more than the page holds: for a limit of 50 it fetches 51, and a 51st row
  // proves that older messages remain without a separate count.
  auto list = rows(c.query(std::string("SELECT ") + kMessageColumns +
                               " FROM messages WHERE channel_id = ? AND is_deleted = 0 AND seq < ? "
                               "ORDER BY seq DESC LIMIT ?",
                           a.channel.id, beforeSeq, limit + 1));
  bool hasMore = static_cast<int>(list.size()) > limit;
  // The list is still newest first, so the surplus row at the back is the oldest one. Popping
  // after the reversal would drop the newest message instead.
  if (hasMore) list.pop_back();
  // oldestId below relies on this order, taking the front of the list, or null when the page is
  // empty.
  std::reverse(list.begin(), list.end());
  return http::ok({{"messages", messagesJson(ctx, c, list, req.userId())},
                   {"hasMore", hasMore},
                   {"oldestId", list.empty() ? json(nullptr) : json(list.front().id)}});
}

// Builds one ascending list from older messages, the target and newer messages, each side with its
// own limit.
HandlerResult context(Context& ctx, Request& req) {
  VES_TRY(int before, queryCount(req, "before", 25, kContextMax));
  VES_TRY(int after, queryCount(req, "after", 25, kContextMax));
  auto c = ctx.db->connect();
  VES_TRY(auto a, readableChannel(c, req.param("channel"), req.userId()));
  // The target's seq is the pivot for both queries; each compares strictly, so the target is in
  // neither result and is added once by hand.
  VES_TRY(auto target, liveMessage(c, a.channel.id, req.param("message")));
  // The extra row works for a count of 0 too: one row is fetched and dropped, and hasOlder still
  // tells whether anything precedes the target.
  auto older = rows(c.query(std::string("SELECT ") + kMessageColumns +
                                " FROM messages WHERE channel_id = ? AND is_deleted = 0 AND seq < ? "
                                "ORDER BY seq DESC LIMIT ?",
                            a.channel.id, target.seq, before + 1));
  bool hasOlder = static_cast<int>(older.size()) > before;
  if (hasOlder) older.pop_back();
  std::reverse(older.begin(), older.end());
  // Already ascending, so it needs no reversal. No extra row is fetched, as the answer has no flag
  // for further newer messages.
  auto newer = rows(c.query(std::string("SELECT ") + kMessageColumns +
                                " FROM messages WHERE channel_id = ? AND is_deleted = 0 AND seq > ? "
                                "ORDER BY seq LIMIT ?",
                            a.channel.id, target.seq, after));
  older.push_back(target);
  older.insert(older.end(), newer.begin(), newer.end());
  return http::ok({{"messages", messagesJson(ctx, c, older, req.userId())},
                   {"hasOlder", hasOlder},
                   {"messageId", target.id}});
}

// Checks the body and the uploads first, then does the access checks and all writes in one
// transaction, and publishes only after that has succeeded.
HandlerResult send(Context& ctx, Request& req) {
  VES_TRY(auto body, req.jsonObject());
  VES_TRY(auto content, messageContent(body, false));
  VES_TRY(auto attachments, attachmentList(body));
  VES_TRY(auto poll, pollInput(body));
  VES_TRY(auto preview, linkPreviewInput(body));
  VES_TRY(auto replyTo, http::optionalString(body, "replyToMessageId", "messages.request_invalid"));
  if (poll && !attachments.empty())
    return ApiError::badRequest("messages.poll_with_attachment_unsupported", "A poll cannot carry files.");
  // A poll stands alone: edit() keeps the same rule by refusing text on a message that has a poll.
  if (poll && !content.empty()) return ApiError::badRequest("messages.poll_invalid", "A poll message has no text.");
  if (content.empty() && attachments.empty() && !poll)
    return ApiError::badRequest("messages.content_required", "The message is empty.");

  // Files must come from this user's own attachment uploads.
  std::vector<StoredObject> objects;
  // Pushes exactly one object per attachment, so both vectors share their indexes; the insert loop
  // below depends on that.
  for (const auto& a : attachments) {
    // Tested inside the loop, so messages without files can still be sent when no upload lookup is
    // set.
    if (!ctx.findUpload) return ApiError(503, "messages.attachment_storage_unavailable", "Storage is not available.");
    auto found = ctx.findUpload(req.userId(), "attachment", a.objectKey);
    if (!found) return ApiError::badRequest("messages.attachment_upload_invalid", "The file was not uploaded.");
    objects.push_back(*found);
  }

  // One timestamp serves slowmode, the flood limit, the message row and the poll's closing time,
  // so they cannot disagree.
  const std::int64_t now = clock::nowMs();
  // Filled inside the transaction and read after it, when the message is published.
  std::vector<std::string> viewers;
  std::string serverId;
  VES_TRY(auto row, ctx.db->transaction([&](store::Connection& c) -> Result<MessageRow> {
    VES_TRY(auto a, loadChannelAccess(c, req.param("channel"), req.userId()));
    serverId = a.channel.serverId;
    if (a.channel.type != "text") return errors::messagesInvalid("Voice channels have no messages.");
    VES_CHECK(checkMayWrite(c, a));
    VES_CHECK(checkSlowmode(c, a, now));
    // An empty reply id counts as no reply. The lookup is tied to this channel, so a message from
    // another channel cannot be answered here.
    if (replyTo && !replyTo->empty() && !liveMessage(c, a.channel.id, *replyTo))
      return ApiError::notFound("messages.reply_target_not_found", "The message answered was not found.");
    // Comes after the other checks, so a send refused for access, slowmode or a missing reply
    // target does not reach the flood limit.
    VES_CHECK(checkFloodLimit(ctx, req.userId(), a.channel.id, now));
    auto row = insertMessage(c,
                             {a.channel.id, req.userId(), content,
                              replyTo && !replyTo->empty() ? replyTo : std::nullopt, std::nullopt, std::nullopt,
                              preview},
                             now);
    // Content type and size come from the stored object, not from the request; only the file name
    // is taken from the attachment entry. The ordinal keeps the order in which the files were
    // sent.
    for (size_t i = 0; i < attachments.size(); ++i)
      c.run(
          "INSERT INTO message_attachments (id, message_id, object_key, file_name, content_type, size_bytes, ordinal) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)",
          crypto::newUuid(), row.id, objects[i].objectKey, attachments[i].fileName, objects[i].contentType,
          objects[i].sizeBytes, static_cast<int>(i));
    if (poll) storePoll(c, row.id, *poll, now);
    storeMentions(c, a, row);
    viewers = connectedViewers(ctx, c, a.channel, a.member.server.ownerId);
    return row;
  }));
  json shown, answer;
  {
    // Both forms are built here: the broadcast one without personal flags and the sender's own.
    // The connection ends with this block.
    auto c = ctx.db->connect();
    shown = messageJson(ctx, c, row, "");
    answer = messageJson(ctx, c, row, req.userId());
  }
  // Told with the database free: the fan-out and the observers take their time.
  publishNewMessage(ctx, viewers, shown);
  announceMessageEvent({serverId, row.channelId, row.id, req.userId()});
  return http::ok(answer);
}

HandlerResult edit(Context& ctx, Request& req) {
  VES_TRY(auto body, req.jsonObject());
  VES_TRY(auto content, messageContent(body, false));
  const std::int64_t now = clock::nowMs();
  VES_TRY(auto row, ctx.db->transaction([&](store::Connection& c) -> Result<MessageRow> {
    VES_TRY(auto a, readableChannel(c, req.param("channel"), req.userId()));
    VES_TRY(auto m, liveMessage(c, a.channel.id, req.param("message")));
    // Stricter than remove(): ManageMessages does not help here.
    if (m.authorId != req.userId()) return errors::messageForbidden("Only the author can edit a message.");
    bool hasPoll = c.query("SELECT 1 FROM polls WHERE message_id = ?", m.id).step();
    if (hasPoll && !content.empty()) return ApiError::badRequest("messages.poll_invalid", "A poll message has no text.");
    bool hasFiles = c.query("SELECT 1 FROM message_attachments WHERE message_id = ?", m.id).step();
    // Text may be cleared as long as files remain to show.
    if (content.empty() && !hasFiles && !hasPoll)
      return ApiError::badRequest("messages.content_required", "The message is empty.");
    // Unchanged text returns before the limiter and the writes, so it uses up no edit allowance,
    // adds no revision and leaves edited_at alone. The update event below is still published.
    if (content == m.content) return m;
    // The prefix keeps edits apart from other actions counted by the same limiter for this user.
    if (auto wait = ctx.actionLimiter.hit("edit:" + req.userId(), now))
      return ApiError::rateLimited("common.rate_limited", *wait);
    // Saves the text being replaced; captured_at is therefore the moment of the edit, not the time
    // that text was written.
    c.run("INSERT INTO message_revisions (id, message_id, content, captured_at) VALUES (?, ?, ?, ?)",
          crypto::newUuid(), m.id, m.content, now);
    c.run("UPDATE messages SET content = ?, edited_at = ? WHERE id = ?", content, now, m.id);
    // Read again so that the mentions, the event and the answer all use the new text and
    // edited_at. The dereference relies on the row still existing inside this transaction.
    auto updated = *findMessage(c, a.channel.id, m.id);
    storeMentions(c, a, updated);
    return updated;
  }));
  auto c = ctx.db->connect();
  publishToChannel(ctx, row.channelId, "MessageUpdated", messageJson(ctx, c, row, ""));
  return http::ok(messageJson(ctx, c, row, req.userId()));
}

HandlerResult remove(Context& ctx, Request& req) {
  VES_TRY(auto row, ctx.db->transaction([&](store::Connection& c) -> Result<MessageRow> {
    VES_TRY(auto a, loadChannelAccess(c, req.param("channel"), req.userId()));
    VES_TRY(auto m, liveMessage(c, a.channel.id, req.param("message")));
    // Authors may delete their own messages; anyone else needs ManageMessages in this channel.
    if (m.authorId != req.userId() && !a.can(Perm::ManageMessages))
      return errors::messageForbidden("You may not delete this message.");
    // The row stays as a marker so replies can say the original is gone; its
    // text, files, reactions, poll and history go.
    c.run("UPDATE messages SET is_deleted = 1, content = '', link_preview = NULL, pinned_at = NULL WHERE id = ?",
          m.id);
    // A placeholder cannot stand for a table name, so the names come from this fixed list while
    // the id stays bound.
    for (const char* table : {"message_attachments", "message_reactions", "message_mentions", "message_revisions", "polls"})
      c.run(std::string("DELETE FROM ") + table + " WHERE message_id = ?", m.id);
    // This is the row as it was before the update, old text included; only its ids may go into the
    // event.
    return m;
  }));
  publishToChannel(ctx, row.channelId, "MessageDeleted", {{"messageId", row.id}, {"channelId", row.channelId}});
  return Response::noContent();
}

// Open to whoever can read the channel, not just the author. Lists earlier texts oldest first; the
// current text is not among them.
HandlerResult revisions(Context& ctx, Request& req) {
  auto c = ctx.db->connect();
  VES_TRY(auto a, readableChannel(c, req.param("channel"), req.userId()));
  VES_TRY(auto m, liveMessage(c, a.channel.id, req.param("message")));
  // rowid settles the order of edits captured in the same millisecond.
  auto st = c.query("SELECT id, content, captured_at FROM message_revisions WHERE message_id = ? ORDER BY captured_at, rowid",
                    m.id);
  json out = json::array();
  while (st.step()) out.push_back({{"id", st.text(0)}, {"content", st.text(1)}, {"capturedAt", clock::iso(st.integer(2))}});
  return http::ok(out);
}

}  // namespace vesmoro::chat::messages
