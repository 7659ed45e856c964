// Reactions, poll votes and attachment uploads of channel messages.
#include <algorithm>
#include <set>

#include "chat/errors.h"
#include "chat/handlers.h"
#include "chat/message_input.h"
#include "chat/message_ops.h"
#include "chat/tallies.h"
#include "chat/text_rules.h"
#include "core/clock.h"
#include "http/json_fields.h"

namespace vesmoro::chat::messages {
namespace {

using http::Response;
using nlohmann::json;

// The cap counts different emoji on one message, not people: a thousand users sharing one emoji
// use up one of the 20. The refusal text in addReaction spells the number out, so the two must
// change together.
constexpr int kMaxDistinctReactions = 20;
// This is 25 * 1024 * 1024 bytes, and the limit itself is still accepted.
constexpr std::int64_t kMaxAttachmentBytes = 26214400;

// Rebuilds the query parameters as the JSON object that reactionTarget reads from a body
// elsewhere, so a GET call follows the same rules for naming an emoji. A missing parameter is left
// out of the object, not set to null.
Result<ReactionTarget> targetFromQuery(const Request& req) {
  json q = json::object();
  if (auto u = req.queryValue("unicodeEmoji")) q["unicodeEmoji"] = *u;
  if (auto c = req.queryValue("customEmojiId")) q["customEmojiId"] = *c;
  return reactionTarget(q);
}

// The reactions a change stored or took away, told to observers once committed.
struct Changes {
  std::vector<ReactionChange> list;
  // Call this for a row that really changed. The add and remove calls check the affected row count
  // first, so repeating a request announces nothing to observers.
  void note(const ChannelAccess& a, const MessageRow& m, const std::string& userId, const ReactionTarget& t, bool added) {
    list.push_back({a.channel.serverId, a.channel.id, m.id, userId, t.kind, t.key, added});
  }
};

// Runs a reaction change and answers the caller's view of the reactions,
// telling open timelines the new counts.
template <class F>
HandlerResult changeReactions(Context& ctx, Request& req, F&& change) {
  // Declared outside the transaction so that it outlives it: the lambda fills the list, and the
  // announcements below read it once the transaction has succeeded.
  Changes changes;
  VES_TRY(auto done, ctx.db->transaction([&](store::Connection& c) -> Result<MessageRow> {
    // Access, message and change share one transaction, so the permission checks and the write see
    // the same state. The channel comes first because the message is looked up with the id of the
    // channel just checked.
    VES_TRY(auto a, readableChannel(c, req.param("channel"), req.userId()));
    VES_TRY(auto m, liveMessage(c, a.channel.id, req.param("message")));
    // A refusal from the change leaves the transaction as an error and then this function too, so
    // nothing is announced or published for it.
    VES_CHECK(change(c, a, m, changes));
    return m;
  }));
  // The list is empty when the request changed nothing. The counts are still published and the
  // caller still gets a normal answer.
  for (const auto& change : changes.list) announceReactionChange(change);
  auto c = ctx.db->connect();
  publishToChannel(ctx, done.channelId, "MessageReactionUpdated",
                   {{"channelId", done.channelId}, {"messageId", done.id}, {"reactions", reactionsJson(c, done.id, "")}});
  // The reactions are built a second time here with the caller's id, because the payload above
  // goes to the whole channel and must not carry one user's view.
  return http::ok({{"reactions", reactionsJson(c, done.id, req.userId())}});
}

// Either permission is enough. Removing someone else's reaction and clearing a message both rely
// on this test.
bool mayManageReactions(const ChannelAccess& a) { return a.can(Perm::ManageReactions) || a.can(Perm::ManageMessages); }

}  // namespace

// The emoji is parsed before the transaction opens, so a malformed body never reaches the
// database. Inside, the checks run in the order permission, emoji, cap, rate limit, and the row is
// written last.
HandlerResult addReaction(Context& ctx, Request& req) {
  VES_TRY(auto body, req.jsonObject());
  VES_TRY(auto target, reactionTarget(body));
  return changeReactions(ctx, req, [&](store::Connection& c, const ChannelAccess& a, const MessageRow& m,
                                       Changes& changes) -> Status {
    // changeReactions has only established that the caller can read the channel, so the right to
    // react is tested here.
    if (!a.can(Perm::AddReactions)) return errors::messageForbidden("You may not react here.");
    VES_CHECK(checkEmojiUsable(c, target, req.userId()));
    // Asks whether anyone has put this emoji on the message yet. If so, another user joining in
    // adds no new emoji and skips the cap: with 20 different emoji present, a 21st is refused (20
    // >= 20), while one more vote for an existing one passes.
    bool exists = c.query("SELECT 1 FROM message_reactions WHERE message_id = ? AND kind = ? AND emoji_key = ?", m.id,
                          target.kind, target.key)
                      .step();
    if (!exists) {
      // The kind is part of the counted value, so the same key under two kinds counts as two
      // reactions.
      auto count = c.query("SELECT COUNT(DISTINCT kind || emoji_key) FROM message_reactions WHERE message_id = ?", m.id);
      count.step();
      if (count.integer(0) >= kMaxDistinctReactions)
        return errors::messagesInvalid("A message can carry at most 20 different reactions.");
    }
    // Placed after the other checks so that a refused reaction does not use up the caller's
    // allowance. The key holds the user but no channel, so the allowance is shared by all
    // channels, and its prefix keeps it apart from uploads.
    if (auto wait = ctx.actionLimiter.hit("react:" + req.userId(), clock::nowMs()))
      return ApiError::rateLimited("common.rate_limited", *wait);
    // Numbers the reactions within one message: the first gets 0 + 1 = 1, and after a highest
    // number of 7 the next gets 8. reactionDetails sorts by it to list users in the order they
    // reacted.
    auto seq = c.query("SELECT COALESCE(MAX(created_seq), 0) + 1 FROM message_reactions WHERE message_id = ?", m.id);
    seq.step();
    // An ignored duplicate affects no row, so the comparison with 0 keeps it from being noted
    // while the call still succeeds.
    if (c.run("INSERT OR IGNORE INTO message_reactions (message_id, user_id, kind, emoji_key, created_seq) "
              "VALUES (?, ?, ?, ?, ?)",
              m.id, req.userId(), target.kind, target.key, seq.integer(0)) > 0)
      changes.note(a, m, req.userId(), target, true);
    return {};
  });
}

// Takes the user from the request's own identity, so it can touch just the caller's row and asks
// for no permission beyond reading the channel. Removing a reaction that is not there succeeds
// without a note.
HandlerResult removeReaction(Context& ctx, Request& req) {
  VES_TRY(auto body, req.jsonObject());
  VES_TRY(auto target, reactionTarget(body));
  return changeReactions(ctx, req, [&](store::Connection& c, const ChannelAccess& a, const MessageRow& m,
                                       Changes& changes) -> Status {
    if (c.run("DELETE FROM message_reactions WHERE message_id = ? AND user_id = ? AND kind = ? AND emoji_key = ?",
              m.id, req.userId(), target.kind, target.key) > 0)
      changes.note(a, m, req.userId(), target, false);
    return {};
  });
}

// The user comes from the path and the emoji from the body. Naming oneself works without a
// managing permission, like removeReaction.
HandlerResult removeUserReaction(Context& ctx, Request& req) {
  VES_TRY(auto body, req.jsonObject());
  VES_TRY(auto target, reactionTarget(body));
  return changeReactions(ctx, req, [&](store::Connection& c, const ChannelAccess& a, const MessageRow& m,
                                       Changes& changes) -> Status {
    if (req.param("user") != req.userId() && !mayManageReactions(a))
      return errors::messageForbidden("You may not remove other people's reactions.");
    if (c.run("DELETE FROM message_reactions WHERE message_id = ? AND user_id = ? AND kind = ? AND emoji_key = ?",
              m.id, req.param("user"), target.kind, target.key) > 0)
      changes.note(a, m, req.param("user"), target, false);
    return {};
  });
}

HandlerResult clearReactions(Context& ctx, Request& req) {
  VES_TRY(auto answer, changeReactions(ctx, req, [&](store::Connection& c, const ChannelAccess& a, const MessageRow& m,
                                                      Changes& changes) -> Status {
    if (!mayManageReactions(a)) return errors::messageForbidden("You may not clear reactions here.");
    // The rows must be read before the DELETE, or there would be nothing left to announce. Each
    // user and emoji pair gives one change: three users on one emoji and one on another make four.
    auto st = c.query("SELECT user_id, kind, emoji_key FROM message_reactions WHERE message_id = ?", m.id);
    while (st.step()) changes.note(a, m, st.text(0), ReactionTarget{st.text(1), st.text(2)}, false);
    c.run("DELETE FROM message_reactions WHERE message_id = ?", m.id);
    return {};
  }));
  // The answer built by changeReactions is dropped. It is taken above just so that a failure is
  // passed on.
  return Response::noContent();
}

// Lists who used one emoji. It only reads, so it works on a plain connection without a
// transaction. An emoji nobody used gives an empty list, not an error.
HandlerResult reactionDetails(Context& ctx, Request& req) {
  VES_TRY(auto target, targetFromQuery(req));
  auto c = ctx.db->connect();
  VES_TRY(auto a, readableChannel(c, req.param("channel"), req.userId()));
  VES_TRY(auto m, liveMessage(c, a.channel.id, req.param("message")));
  json entries = json::array();
  // Each entry is taken by value because the user list is added to it below. Starting from
  // reactionsJson keeps its fields the same as in the other answers.
  for (auto entry : reactionsJson(c, m.id, req.userId())) {
    if (entry["kind"] != target.kind || entry["key"] != target.key) continue;
    json users = json::array();
    auto st = c.query(
        "SELECT user_id FROM message_reactions WHERE message_id = ? AND kind = ? AND emoji_key = ? ORDER BY created_seq",
        m.id, target.kind, target.key);
    while (st.step()) {
      auto id = st.text(0);
      // A user who cannot be looked up stays in the list with blank names and no avatar, so the
      // list still has one item per stored reaction.
      auto u = ctx.user ? ctx.user(c, id) : std::nullopt;
      users.push_back({{"userId", id},
                       {"username", u ? u->username : ""},
                       {"displayName", u ? u->displayName : ""},
                       {"avatarUrl", u && u->avatarUrl ? json(*u->avatarUrl) : json(nullptr)},
                       {"isCurrentUser", id == req.userId()}});
    }
    entry["users"] = users;
    entries.push_back(entry);
  }
  return http::ok({{"reactions", entries}});
}

// Records a vote by working out the caller's complete new set of options and replacing the stored
// one. Reading, deciding and writing share a transaction, so a failure cannot leave the caller
// with half a vote.
HandlerResult vote(Context& ctx, Request& req) {
  VES_TRY(auto body, req.jsonObject());
  VES_TRY(auto optionId, http::requireString(body, "optionId", "messages.poll_option_invalid"));
  VES_TRY(auto row, ctx.db->transaction([&](store::Connection& c) -> Result<MessageRow> {
    VES_TRY(auto a, readableChannel(c, req.param("channel"), req.userId()));
    VES_TRY(auto m, liveMessage(c, a.channel.id, req.param("message")));
    auto poll = c.query("SELECT multiple_choice, closes_at FROM polls WHERE message_id = ?", m.id);
    if (!poll.step()) return ApiError::notFound("messages.poll_not_found", "This message has no poll.");
    auto closesAt = poll.optInteger(1);
    // A poll without a closing time stays open. The closing moment itself counts as closed: at
    // closes_at = 5000, a vote at 4999 passes and one at 5000 is refused.
    if (closesAt && *closesAt <= clock::nowMs()) return ApiError::badRequest("messages.poll_closed", "The poll is closed.");
    // The option is matched together with the message, so an option id from another poll is
    // refused.
    if (!c.query("SELECT 1 FROM poll_options WHERE id = ? AND message_id = ?", optionId, m.id).step())
      return ApiError::badRequest("messages.poll_option_invalid", "That is not an option of this poll.");
    std::set<std::string> mine;
    auto st = c.query("SELECT option_id FROM poll_votes WHERE message_id = ? AND user_id = ?", m.id, req.userId());
    while (st.step()) mine.insert(st.text(0));
    // applyVote gets the multiple-choice flag, the current votes and the picked option, and
    // returns the whole set to store. The old rows can therefore be deleted without comparing
    // them.
    auto next = applyVote(poll.boolean(0), mine, optionId);
    c.run("DELETE FROM poll_votes WHERE message_id = ? AND user_id = ?", m.id, req.userId());
    for (const auto& o : next)
      c.run("INSERT INTO poll_votes (message_id, option_id, user_id) VALUES (?, ?, ?)", m.id, o, req.userId());
    return m;
  }));
  auto c = ctx.db->connect();
  publishToChannel(ctx, row.channelId, "MessageUpdated", messageJson(ctx, c, row, ""));
  // Built again for the caller, since the copy published above is shared by the channel.
  return http::ok(messageJson(ctx, c, row, req.userId()));
}

// Prepares an upload before any message exists, so it needs a channel but no message id. The
// request's own values are checked first, then the channel, then the rate limit, and storage is
// called last.
HandlerResult attachmentSession(Context& ctx, Request& req) {
  VES_TRY(auto body, req.jsonObject());
  auto name = body.find("fileName");
  // The order of these tests matters: the value is read as a string only once it is known to exist
  // and be one. Passing here also means that cleanName gives a value again when the same input is
  // dereferenced below.
  if (name == body.end() || !name->is_string() || !cleanName(name->get<std::string>(), 255))
    return ApiError::badRequest("messages.attachment_file_name_invalid", "The file name is not valid.");
  VES_TRY(auto type, http::requireString(body, "contentType", "messages.attachment_upload_invalid"));
  VES_TRY(auto size, http::requireInt(body, "size", "messages.attachment_upload_invalid"));
  // Both ends are inclusive: 1 and 26214400 pass, 0 and 26214401 are refused with the same error.
  if (size < 1 || size > kMaxAttachmentBytes)
    return ApiError::tooLarge("messages.attachment_upload_invalid", "Each file must be 1 byte to 25 MB.");
  {
    // The inner block ends the connection's life before the storage call below, which does not
    // need it.
    auto c = ctx.db->connect();
    VES_TRY(auto a, loadChannelAccess(c, req.param("channel"), req.userId()));
    if (a.channel.type != "text") return errors::messagesInvalid("Voice channels have no messages.");
    VES_CHECK(checkMayWrite(c, a));
  }
  // Counted after the checks above, so a bad file name or missing permission costs the user
  // nothing.
  if (auto wait = ctx.actionLimiter.hit("upload:" + req.userId(), clock::nowMs()))
    return ApiError::rateLimited("messages.attachment_rate_limited", *wait, "Too many uploads.");
  if (!ctx.createUploadSession) return ApiError(503, "messages.attachment_storage_unavailable", "Storage is not available.");
  VES_TRY(auto session, ctx.createUploadSession(req.userId(), "attachment", *cleanName(name->get<std::string>(), 255),
                                                type, size));
  return http::ok(session);
}

HandlerResult attachmentUrl(Context& ctx, Request& req) {
  auto c = ctx.db->connect();
  VES_TRY(auto a, readableChannel(c, req.param("channel"), req.userId()));
  VES_TRY(auto m, liveMessage(c, a.channel.id, req.param("message")));
  // The attachment must belong to the message, and the message was looked up in a channel the
  // caller can read. An attachment id from another message is simply not found.
  auto st = c.query("SELECT object_key FROM message_attachments WHERE id = ? AND message_id = ?", req.param("attachment"),
                    m.id);
  if (!st.step()) return errors::notFound("The attachment was not found.");
  // The hook may be unset, and calling an empty std::function would throw, so it is tested first.
  if (!ctx.accessUrl) return ApiError(503, "messages.attachment_storage_unavailable", "Storage is not available.");
  return http::ok({{"url", ctx.accessUrl(st.text(0))}});
}

}  // namespace vesmoro::chat::messages
