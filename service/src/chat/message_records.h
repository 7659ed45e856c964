#pragma once
// The Message record with its reply reference, attachments, reactions and poll.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "chat/context.h"
#include "chat/tallies.h"

namespace vesmoro::chat {

/// Column list every message query selects, in the order readMessageRow expects.
extern const char* const kMessageColumns;

struct MessageRow {
  std::int64_t seq = 0;
  std::string id;
  std::string channelId;
  std::string authorId;
  std::string content;
  std::int64_t createdAt = 0;
  std::optional<std::int64_t> editedAt;
  std::optional<std::int64_t> pinnedAt;
  bool isDeleted = false;
  std::optional<std::string> replyToId;
  std::optional<std::string> forwardedChannelName;
  std::optional<std::string> forwardedAuthorName;
  std::optional<std::string> linkPreview;  // JSON text
};

MessageRow readMessageRow(store::Statement& st);
std::optional<MessageRow> findMessage(store::Connection& c, const std::string& channelId,
                                      const std::string& messageId);

/// The Message as `viewerId` sees it; an empty viewer gives the broadcast form
/// (no personal flags set).
nlohmann::json messageJson(Context& ctx, store::Connection& c, const MessageRow& m,
                           const std::string& viewerId);
nlohmann::json messagesJson(Context& ctx, store::Connection& c, const std::vector<MessageRow>& rows,
                            const std::string& viewerId);
/// The reactions of a message as `viewerId` sees them.
nlohmann::json reactionsJson(store::Connection& c, const std::string& messageId, const std::string& viewerId);

/// Reaction records grouped from stored rows (in order of first use).
nlohmann::json reactionEntriesJson(store::Connection& c, const std::vector<ReactionRow>& rows,
                                   const std::string& viewerId);

}  // namespace vesmoro::chat
