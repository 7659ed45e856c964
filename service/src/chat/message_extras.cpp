// Pins, search, forwarding and reports of channel messages.
#include <algorithm>
#include <set>

#include "chat/errors.h"
#include "chat/handlers.h"
#include "chat/message_ops.h"
#include "chat/query.h"
#include "chat/text_rules.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "http/json_fields.h"

namespace vesmoro::chat::messages {
namespace {

using nlohmann::json;
using http::Response;

constexpr int kPinLimit = 50;
// The page size when the request names no limit; a caller may ask for 1 to 50 results instead.
constexpr int kSearchPage = 25;
constexpr size_t kMaxForwardTargets = 5;
constexpr size_t kReportReasonMax = 500;

// Does the work of both pin and unpin. The permission check, the limit and the update share one
// transaction, and the row is read again at the end so the answer carries the stored pinnedAt.
// Pinning a pinned message or unpinning an unpinned one succeeds without touching the row, so the
// first pin time stays, and the event still goes out.
HandlerResult setPinned(Context& ctx, Request& req, bool pinned) {
  VES_TRY(auto row, ctx.db->transaction([&](store::Connection& c) -> Result<MessageRow> {
    VES_TRY(auto a, readableChannel(c, req.param("channel"), req.userId()));
    if (!a.can(Perm::ManageMessages)) return errors::messageForbidden("You may not pin messages here.");
    VES_TRY(auto m, liveMessage(c, a.channel.id, req.param("message")));
    // The limit applies only to a message that is not pinned yet, so repeating a pin in a full
    // channel is not refused. With 49 pins this one becomes the 50th; with 50 it is turned down.
    if (pinned && !m.pinnedAt) {
      auto count = c.query("SELECT COUNT(*) FROM messages WHERE channel_id = ? AND pinned_at IS NOT NULL", a.channel.id);
      count.step();
      if (count.integer(0) >= kPinLimit) return errors::messagesInvalid("A channel can have at most 50 pins.");
      c.run("UPDATE messages SET pinned_at = ? WHERE id = ?", clock::nowMs(), m.id);
    } else if (!pinned) {
      c.run("UPDATE messages SET pinned_at = NULL WHERE id = ?", m.id);
    }
    return *findMessage(c, a.channel.id, m.id);
  }));
  // A failed transaction has already returned above, so only a stored change is announced. The
  // message is rendered twice because its reactions and poll hold flags for one particular viewer:
  // once for the channel, once for the requester.
  auto c = ctx.db->connect();
  publishToChannel(ctx, row.channelId, "MessageUpdated", messageJson(ctx, c, row, ""));
  return http::ok(messageJson(ctx, c, row, req.userId()));
}

// Shortens a search hit for the result list. Up to 180 characters stay whole; a text of 181
// becomes 177 characters plus three dots, so the result is again 180 long.
std::string excerptOf(const std::string& content) {
  std::string t = trimText(content);
  if (charCount(t) <= 180) return t;
  // Cut at a character boundary after 177 characters.
  size_t chars = 0, i = 0;
  // UTF-8 continuation bytes have the top bits 10 and are not counted, so a two-byte letter adds
  // one. The loop stops just after the first byte of the 177th character, and the next loop steps
  // over the rest of that character so it is not split.
  for (; i < t.size() && chars < 177; ++i)
    if ((static_cast<unsigned char>(t[i]) & 0xC0) != 0x80) ++chars;
  while (i < t.size() && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) ++i;
  return t.substr(0, i) + "...";
}

}  // namespace

HandlerResult pins(Context& ctx, Request& req) {
  auto c = ctx.db->connect();
  VES_TRY(auto a, readableChannel(c, req.param("channel"), req.userId()));
  // Pins set in the same millisecond fall back to message order, newest first, which keeps the
  // list stable between calls.
  auto st = c.query(std::string("SELECT ") + kMessageColumns +
                        " FROM messages WHERE channel_id = ? AND is_deleted = 0 AND pinned_at IS NOT NULL "
                        "ORDER BY pinned_at DESC, seq DESC",
                    a.channel.id);
  std::vector<MessageRow> list;
  while (st.step()) list.push_back(readMessageRow(st));
  return http::ok(messagesJson(ctx, c, list, req.userId()));
}

HandlerResult pin(Context& ctx, Request& req) { return setPinned(ctx, req, true); }
HandlerResult unpin(Context& ctx, Request& req) { return setPinned(ctx, req, false); }

// Stores one report per user and message. The caller must be able to read the channel, and the
// message must be live and written by somebody else.
HandlerResult report(Context& ctx, Request& req) {
  const auto me = req.userId();
  VES_TRY(auto body, req.jsonObject());
  VES_TRY(auto reason, http::optionalString(body, "reason", "messages.request_invalid"));
  // The length is taken before trimming, so surrounding blanks count towards the 500.
  if (reason && charCount(*reason) > kReportReasonMax)
    return ApiError::badRequest("messages.report_reason_too_long", "The report reason must be 500 characters or fewer.");
  VES_CHECK(ctx.db->transaction([&](store::Connection& c) -> Status {
    VES_TRY(auto a, readableChannel(c, req.param("channel"), me));
    VES_TRY(auto m, liveMessage(c, a.channel.id, req.param("message")));
    if (m.authorId == me)
      return ApiError::badRequest("messages.self_report_forbidden", "You cannot report your own message.");
    // Runs in the same transaction as the insert below; a second report by the same user is
    // answered with a conflict, not with a second row.
    if (c.query("SELECT 1 FROM message_reports WHERE message_id = ? AND reporter_id = ?", m.id, me).step())
      return ApiError::conflict("messages.report_already_exists", "You have already reported this message.");
    // A reason that is missing or blank after trimming is stored as NULL, so a reader of the table
    // has one form of "no reason" to handle.
    auto note = reason ? trimText(*reason) : std::string();
    c.run("INSERT INTO message_reports (id, message_id, reporter_id, reason, created_at) VALUES (?, ?, ?, ?, ?)",
          crypto::newUuid(), m.id, me, note.empty() ? std::nullopt : std::optional<std::string>(note), clock::nowMs());
    return {};
  }));
  return Response::noContent();
}

HandlerResult search(Context& ctx, Request& req) {
  // Trimmed before the length checks, so padding cannot help a short query reach the minimum.
  std::string q = trimText(req.queryValue("q").value_or(""));
  if (charCount(q) < kSearchMin)
    return ApiError::badRequest("messages.search_query_too_short", "Search for at least 3 characters.");
  if (charCount(q) > 200) return errors::messagesInvalid("The search text is too long.");
  VES_TRY(int limit, queryNumber(req, "limit", kSearchPage, 1, 50, errors::messagesInvalid("limit must be 1 to 50.")));
  auto c = ctx.db->connect();
  VES_TRY(auto a, readableChannel(c, req.param("channel"), req.userId()));
  // The cursor is a message id, turned here into its seq; without one the search starts at the
  // newest message.
  VES_TRY(auto beforeSeq, cursorSeq(c, a.channel.id, req.queryValue("beforeMessageId")));
  auto author = req.queryValue("authorId").value_or("");
  // One row more than the page is requested to learn whether older hits exist. The author is bound
  // twice so that one statement serves both cases: the first use switches the filter off when no
  // author was given, the second compares.
  auto st = c.query(std::string("SELECT ") + kMessageColumns +
                        " FROM messages WHERE channel_id = ? AND is_deleted = 0 AND seq < ? "
                        "AND content LIKE ? ESCAPE '\\' AND (? = '' OR author_id = ?) ORDER BY seq DESC LIMIT ?",
                    a.channel.id, beforeSeq, "%" + likeEscape(q) + "%", author, author, limit + 1);
  std::vector<MessageRow> list;
  while (st.step()) list.push_back(readMessageRow(st));
  // With limit 25, 26 rows mean there is more: the extra row is dropped and the 25th becomes the
  // cursor. The next page asks for a smaller seq, so no hit is repeated or skipped. A null cursor
  // marks the last page.
  bool more = static_cast<int>(list.size()) > limit;
  if (more) list.pop_back();
  json results = json::array();
  for (const auto& m : list)
    results.push_back({{"message", messageJson(ctx, c, m, req.userId())}, {"excerpt", excerptOf(m.content)}});
  return http::ok({{"messages", results}, {"beforeMessageId", more ? json(list.back().id) : json(nullptr)}});
}

HandlerResult forward(Context& ctx, Request& req) {
  VES_TRY(auto body, req.jsonObject());
  auto it = body.find("targetChannelIds");
  if (it == body.end() || !it->is_array() || it->empty())
    return ApiError::badRequest("messages.forward_targets_required", "Choose at least one channel.");
  VES_TRY(auto targets, http::stringList(body, "targetChannelIds", "messages.forward_targets_required"));
  // The limit counts distinct channels, so a list with repeats passes as long as it names no more
  // than five.
  std::set<std::string> unique(targets.begin(), targets.end());
  if (unique.size() > kMaxForwardTargets)
    return ApiError::badRequest("messages.forward_target_limit", "A message can be forwarded to at most 5 channels.");
  const std::int64_t now = clock::nowMs();
  // Carries a stored copy and the users to notify out of the transaction, so that publishing can
  // wait until it has ended.
  struct Delivery {
    MessageRow row;
    std::vector<std::string> viewers;
  };
  // Copies the message into the targets within one transaction. The first target that fails ends
  // the call with its error, and none of the copies is announced.
  VES_TRY(auto deliveries, ctx.db->transaction([&](store::Connection& c) -> Result<std::vector<Delivery>> {
    VES_TRY(auto source, readableChannel(c, req.param("channel"), req.userId()));
    VES_TRY(auto m, liveMessage(c, source.channel.id, req.param("message")));
    if (c.query("SELECT 1 FROM polls WHERE message_id = ?", m.id).step())
      return ApiError::forbidden("messages.forward_source_forbidden", "Polls cannot be forwarded.");
    // The name is saved as text in the copy, so a later rename does not change it. It belongs to
    // whoever posted this message; forwarding a copy therefore credits the person who forwarded it
    // before.
    std::string authorName = "Deleted user";
    if (ctx.user)
      if (auto u = ctx.user(c, m.authorId)) authorName = u->displayName;
    std::vector<Delivery> out;
    for (const auto& id : targets) {
      // For A, B, A the set starts as {A, B}; the second A erases nothing and is skipped. Walking
      // the list rather than the set keeps the order the client sent.
      if (!unique.erase(id)) continue;  // repeated id: forward once
      auto target = loadChannelAccess(c, id, req.userId());
      if (!target) return ApiError::forbidden("messages.forward_target_forbidden", "You cannot write in that channel.");
      if (target->channel.type != "text" || target->channel.id == source.channel.id)
        return ApiError::badRequest("messages.forward_target_type_invalid", "Forward to other text channels only.");
      if (!checkMayWrite(c, *target))
        return ApiError::forbidden("messages.forward_target_forbidden", "You cannot write in that channel.");
      // Both limits must run before the insert, because checkSlowmode looks at the user's newest
      // message in the target and would otherwise find this copy. They work per channel, so copies
      // to different targets do not delay each other.
      VES_CHECK(checkSlowmode(c, *target, now));
      VES_CHECK(checkFloodLimit(ctx, req.userId(), target->channel.id, now));
      // The reply link is left out because replies are looked up within their own channel and the
      // original is not in the target.
      auto row = insertMessage(c, {target->channel.id, req.userId(), m.content, std::nullopt, source.channel.name,
                                   authorName, m.linkPreview}, now);
      // The copy names the same stored files under attachment ids of its own.
      auto files = c.query(
          "SELECT object_key, file_name, content_type, size_bytes, ordinal FROM message_attachments "
          "WHERE message_id = ?",
          m.id);
      while (files.step())
        c.run(
            "INSERT INTO message_attachments (id, message_id, object_key, file_name, content_type, size_bytes, "
            "ordinal) VALUES (?, ?, ?, ?, ?, ?, ?)",
            crypto::newUuid(), row.id, files.text(0), files.text(1), files.text(2), files.integer(3),
            files.integer(4));
      // Mentions are worked out anew for the target: its server's members and roles count, with
      // the rights of the person forwarding.
      storeMentions(c, *target, row);
      out.push_back({row, channelViewers(c, target->channel, target->member.server.ownerId)});
    }
    return out;
  }));
  auto c = ctx.db->connect();
  json answer = json::array();
  for (const auto& d : deliveries) {
    publishNewMessage(ctx, d.viewers, messageJson(ctx, c, d.row, ""));
    answer.push_back(messageJson(ctx, c, d.row, req.userId()));
  }
  return http::ok({{"messages", answer}});
}

}  // namespace vesmoro::chat::messages
