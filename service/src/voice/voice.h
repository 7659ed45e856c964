#pragma once
// What other domains need to know about voice rooms: who is in which voice
// channel, and taking someone out of a server's rooms when they stop being a
// member (left, kicked, banned). Events are published by the caller, after its
// own transaction.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "store/db.h"

namespace vesmoro::voice {

struct ChannelSession {
  std::string channelId;
  std::string userId;
};

/// The voice channel the user is in, if any (moves need one).
std::optional<std::string> channelOf(store::Connection& c, const std::string& userId);

/// Everybody in a voice channel of the server, in order of arrival per channel.
std::vector<ChannelSession> serverSessions(store::Connection& c, const std::string& serverId);

/// Takes the user out of the server's voice channel they are in. Returns the
/// `VoiceStateChanged` payload (action `left`) to send to the server's group,
/// or nothing when they were in none of its rooms.
std::optional<nlohmann::json> removeFromServer(store::Connection& c, const std::string& serverId,
                                               const std::string& userId);

}  // namespace vesmoro::voice
