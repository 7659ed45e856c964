#pragma once
// Direct and group conversations: membership, records and hub delivery,
// shared by the conversation routes, friends (direct conversation ids),
// presence (who sees a profile change) and demo data.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "app/services.h"
#include "http/router.h"
#include "store/db.h"

namespace vesmoro::social {

/// Conversations the caller is not in look exactly like ones that do not exist.
inline ApiError conversationNotFound() {
  return ApiError::notFound("conversations.not_found", "The conversation could not be found.");
}
inline ApiError invalidConversationRequest(std::string message) {
  return ApiError::badRequest("messages.request_invalid", std::move(message));
}

/// The direct conversation of two users, if they have one.
std::optional<std::string> directConversationId(store::Connection& c, const std::string& a, const std::string& b);
bool isConversationMember(store::Connection& c, const std::string& conversationId, const std::string& userId);
std::vector<std::string> conversationMemberIds(store::Connection& c, const std::string& conversationId);
/// Everybody who shares at least one conversation with the user.
std::vector<std::string> conversationPeers(store::Connection& c, const std::string& userId);
/// The shown name of a conversation: its name, else its members' names.
std::string conversationTitle(store::Connection& c, const std::string& conversationId, const std::string& viewerId);

/// A stored conversation message.
struct ConversationMessageRow {
  std::int64_t seq = 0;
  std::string id;
  std::string conversationId;
  std::string authorId;
  std::string content;
  std::int64_t createdAt = 0;
  std::optional<std::int64_t> editedAt;
  bool isDeleted = false;
  std::optional<std::string> replyToId;
  std::optional<std::string> linkPreview;
};
extern const char* const kConversationMessageColumns;
ConversationMessageRow readConversationMessage(store::Statement& st);
std::optional<ConversationMessageRow> findConversationMessage(store::Connection& c, const std::string& conversationId,
                                                              const std::string& messageId);
/// The Message record with conversationId in place of channelId; an empty
/// viewer gives the broadcast form.
nlohmann::json conversationMessageJson(app::Services& s, store::Connection& c, const ConversationMessageRow& m,
                                       const std::string& viewerId);
/// The reactions of a conversation message as `viewerId` sees them.
nlohmann::json conversationReactionsJson(store::Connection& c, const std::string& messageId, const std::string& viewerId);
/// The ConversationSummary as `viewerId` sees it; nullopt for an unknown id.
std::optional<nlohmann::json> conversationSummary(app::Services& s, store::Connection& c, const std::string& id,
                                                  const std::string& viewerId);

/// A new direct conversation between two users (no checks), or the existing one.
std::string ensureDirectConversation(store::Connection& c, const std::string& a, const std::string& b);
/// Inserts a message (no checks) and moves the conversation's activity time.
ConversationMessageRow insertConversationMessage(store::Connection& c, const std::string& conversationId,
                                                 const std::string& authorId, const std::string& content,
                                                 const std::optional<std::string>& replyToId,
                                                 const std::optional<std::string>& linkPreview, std::int64_t nowMs);

/// Posts a text message (an invite message, say) as a member, with the same
/// delivery and notifications as a sent message; direct-message refusals are
/// the caller's to check.
Result<nlohmann::json> postConversationMessage(app::Services& s, const std::string& conversationId,
                                               const std::string& authorId, const std::string& content);

/// ConversationUpdated to every member's own group.
void announceConversationUpdated(app::Services& s, const std::string& conversationId,
                                 const std::vector<std::string>& members);

void registerConversationRoutes(http::Router& router, app::Services& s);
void registerConversationMessageRoutes(http::Router& router, app::Services& s);

}  // namespace vesmoro::social
