#pragma once
// Moderation actions as functions of (who acts, on whom), shared by the REST
// routes and the slash commands. Each checks the actor's permission and the
// role hierarchy, stores the change with its log entry, then tells the hub.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/services.h"
#include "core/result.h"
#include "store/db.h"

namespace vesmoro::admin {

/// Who does what to whom in which server, with an optional reason.
struct Act {
  std::string serverId;
  std::string actorId;
  std::string targetId;
  std::optional<std::string> reason;
};

/// The longest timeout a moderator may give.
constexpr std::int64_t kMaxTimeoutMs = 28LL * 24 * 60 * 60 * 1000;

/// When a timeout asked for as minutes or as an end time ends; nullopt when
/// the request is not exactly one of them, or ends in the past or too far ahead.
std::optional<std::int64_t> timeoutEnd(const std::optional<std::int64_t>& durationMinutes,
                                       const std::optional<std::int64_t>& untilMs, std::int64_t nowMs);

Status kick(app::Services& s, const Act& act);
Status ban(app::Services& s, const Act& act);
Status liftBan(app::Services& s, const Act& act);
/// untilMs nullopt clears the timeout.
Status setTimeout(app::Services& s, const Act& act, std::optional<std::int64_t> untilMs);
Status setVoiceMute(app::Services& s, const Act& act, bool muted);
Status setTextMute(app::Services& s, const Act& act, bool muted);

/// Where a user's voice connection is in a server right now, if anywhere.
using VoiceLocator = std::function<std::optional<std::string>(const std::string& serverId, const std::string& userId)>;
/// The voice domain tells moderation where people are; without it nobody is in voice.
void setVoiceLocator(VoiceLocator locator);
/// Asks the member's client to move to another voice channel of the server.
Status moveToVoiceChannel(app::Services& s, const Act& act, const std::string& channelId);

/// Appends an entry to the server's moderation log (inside the caller's transaction).
void logAction(store::Connection& c, const Act& act, const std::string& actionType);

/// Users banned from the server right now.
bool isBanned(store::Connection& c, const std::string& serverId, const std::string& userId);

}  // namespace vesmoro::admin
