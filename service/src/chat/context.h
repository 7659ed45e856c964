#pragma once
// What the chat domain needs from the rest of the service. Routes receive one
// Context; its hooks are filled from the platform at start (and by fakes in
// tests), so chat code never reaches into the HTTP server, the hub or storage.
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chat/rate_limit.h"
#include "core/result.h"
#include "store/db.h"

namespace vesmoro::chat {

/// The public face of a user account, as member lists and messages show it.
struct UserBrief {
  std::string id;
  std::string username;
  std::string displayName;
  std::optional<std::string> avatarUrl;
  std::string status = "offline";
  bool isBot = false;
};

/// A stored upload that a final call (send, icon complete, ...) names by key.
struct StoredObject {
  std::string objectKey;
  std::string contentType;
  std::int64_t sizeBytes = 0;
};

/// A user's own reaction on a channel message was stored or taken away.
struct ReactionChange {
  std::string serverId;
  std::string channelId;
  std::string messageId;
  std::string userId;
  std::string kind;  // "unicode" or "custom"
  std::string key;   // the emoji, or the custom emoji's id
  bool added = false;
};

struct Context {
  store::Db* db = nullptr;

  std::function<std::optional<UserBrief>(store::Connection&, const std::string& userId)> user;
  /// The permanent address of a public object (icons, backgrounds).
  std::function<std::string(const std::string& objectKey)> publicUrl;
  /// A fresh, expiring address of a private object (attachments).
  std::function<std::string(const std::string& objectKey)> accessUrl;
  /// Starts an upload session of a kind ("attachment", "icon", "background")
  /// for the user; answers the session record.
  std::function<Result<nlohmann::json>(const std::string& userId, const std::string& kind,
                                       const std::string& fileName, const std::string& contentType,
                                       std::int64_t size)>
      createUploadSession;
  /// Checks that the user uploaded that object through a session of that kind.
  std::function<Result<StoredObject>(const std::string& userId, const std::string& kind,
                                     const std::string& objectKey)>
      findUpload;
  /// Deletes a stored object that nothing names any more (a replaced icon).
  std::function<void(const std::string& objectKey)> removeObject;
  /// Takes every connection of a user out of a hub group (left, server gone).
  std::function<void(const std::string& userId, const std::string& group)> removeFromGroup;
  /// Sends a hub event to everybody in a group.
  std::function<void(const std::string& group, const std::string& event, const nlohmann::json&)>
      publish;

  // Flood limits, shared by every request thread.
  RateLimiter messageLimiter{20, 10000};  // 20 messages in any 10 seconds
  RateLimiter actionLimiter{30, 10000};

  /// Sends one hub event to every connection of each of the users.
  std::function<void(const std::vector<std::string>& userIds, const std::string& event, const nlohmann::json&)>
      publishToUsers;
  /// Whether the user has a hub connection open now.
  std::function<bool(const std::string& userId)> isConnected;
};

/// A new channel message, for other domains that react to it (notifications)
/// without chat code calling them.
struct MessageEvent {
  std::string serverId;
  std::string channelId;
  std::string messageId;
  std::string authorId;
};
using MessageObserver = std::function<void(const MessageEvent&)>;
/// Subscribes at start-up, before requests are served; observers run after
/// the message is committed and published.
void observeMessages(MessageObserver observer);
void announceMessageEvent(const MessageEvent& event);

/// A reaction stored or taken away, told once committed (reaction roles and
/// notifications listen). Subscribe at start-up, like message observers.
using ReactionObserver = std::function<void(const ReactionChange&)>;
void observeReactions(ReactionObserver observer);
void announceReactionChange(const ReactionChange& change);

/// The one context of the running service, which its routes use. Domains
/// registered after chat read its hooks and add their observers here.
Context& serviceContext();

/// Hub group names.
inline std::string serverGroup(const std::string& id) { return "server:" + id; }
inline std::string channelGroup(const std::string& id) { return "channel:" + id; }
inline std::string userGroup(const std::string& id) { return "user:" + id; }

}  // namespace vesmoro::chat
