#pragma once
// Notification records: other domains hand over drafts; this domain stores
// them, tells the recipient (NotificationCreated, NotificationCountsUpdated)
// and serves the list, counts and read marks.
#include <optional>
#include <string>
#include <vector>

#include "app/services.h"
#include "http/router.h"

namespace vesmoro::notify {

/// One notification for one recipient. `type` is one of user_tagged,
/// role_tagged, reply_received, message_reacted, conversation_message_reacted,
/// friend_request_received, friend_request_accepted,
/// conversation_message_received, conversation_member_added,
/// conversation_voice_ping.
struct Draft {
  std::string userId;  // the recipient
  std::string type;
  std::optional<std::string> actorId;
  std::optional<std::string> serverId;
  std::optional<std::string> channelId;
  std::optional<std::string> messageId;
  std::optional<std::string> conversationId;
  std::optional<std::string> conversationMessageId;
  std::optional<std::string> friendshipId;
  std::string title;
  std::string body;
};

/// Stores the drafts and tells each recipient. Drafts addressed to their own
/// actor, or to someone who blocked the actor, are dropped. Call it after the
/// change that caused them is committed.
void deliver(app::Services& s, const std::vector<Draft>& drafts);

/// A ring in a conversation's voice room: a conversation_voice_ping for every
/// other member of the conversation.
void conversationVoicePing(app::Services& s, const std::string& conversationId, const std::string& actorUserId);

/// NotificationCountsUpdated to the user's own group with the current counts.
void publishCounts(app::Services& s, const std::string& userId);

/// The notification list, counts, read marks and the per-member settings
/// (mention preference, channel notification level, channel mute); also
/// subscribes to channel messages.
void registerRoutes(http::Router& router, app::Services& s);

}  // namespace vesmoro::notify
