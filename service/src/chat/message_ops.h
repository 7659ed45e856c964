#pragma once
// Steps shared by the message calls: access checks, limits, storing a new
// message and telling everybody who may see it.
#include <nlohmann/json.hpp>

#include "chat/access.h"
#include "chat/context.h"
#include "chat/message_records.h"

namespace vesmoro::chat {

/// The channel for reading: view and read history, text channels only.
Result<ChannelAccess> readableChannel(store::Connection& c, const std::string& channelId, const std::string& userId);
/// A message of that channel that is not deleted; 404 otherwise.
Result<MessageRow> liveMessage(store::Connection& c, const std::string& channelId, const std::string& messageId);

/// The order number of a paging cursor message in the channel; no cursor gives
/// the end of the list, an unknown one 404.
Result<std::int64_t> cursorSeq(store::Connection& c, const std::string& channelId,
                               const std::optional<std::string>& messageId);

/// Whether the member may write in the channel now: SendMessages, not text
/// muted, not timed out. Slowmode and flood limits are checked separately.
Status checkMayWrite(store::Connection& c, const ChannelAccess& a);
/// Slowmode of the channel for this user (moderators are exempt).
Status checkSlowmode(store::Connection& c, const ChannelAccess& a, std::int64_t nowMs);
/// At most 20 messages by one user in one channel in any 10 seconds.
Status checkFloodLimit(Context& ctx, const std::string& userId, const std::string& channelId, std::int64_t nowMs);

/// Everything a new message row needs besides its id and time.
struct NewMessage {
  std::string channelId;
  std::string authorId;
  std::string content;
  std::optional<std::string> replyToId;
  std::optional<std::string> forwardedChannelName;
  std::optional<std::string> forwardedAuthorName;
  std::optional<std::string> linkPreview;
};

/// Inserts the row and returns it.
MessageRow insertMessage(store::Connection& c, const NewMessage& m, std::int64_t nowMs);
/// Records who a message mentions (members, roles the author may mention, broadcasts).
void storeMentions(store::Connection& c, const ChannelAccess& a, const MessageRow& m);

/// Users of the server who may view the channel.
std::vector<std::string> channelViewers(store::Connection& c, const ChannelRow& ch, const std::string& ownerId);
/// The viewers a new message goes out to now: those with a hub connection
/// (the others read it when they next load the channel).
std::vector<std::string> connectedViewers(Context& ctx, store::Connection& c, const ChannelRow& ch,
                                          const std::string& ownerId);

/// NewMessage reaches every member who may view the channel, through their own
/// group: once per connection, wherever they are in the app, and never to
/// someone a channel is hidden from.
void publishNewMessage(Context& ctx, const std::vector<std::string>& viewers, const nlohmann::json& message);
/// Edits, deletions and reactions matter only to open timelines: channel group.
void publishToChannel(Context& ctx, const std::string& channelId, const char* event, const nlohmann::json& payload);

}  // namespace vesmoro::chat
