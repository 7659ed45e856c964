#pragma once
// Invites sent to a person: an invite of the server posted into the direct
// conversation with them as an invite message ("vesmoro-invite:" + code).
#include <nlohmann/json.hpp>

#include "app/services.h"
#include "http/message.h"

namespace vesmoro::invites {

/// A new invite of the server by the user; hours nullopt: never ends.
Result<nlohmann::json> createInvite(app::Services& s, const std::string& serverId, const std::string& userId,
                                    std::optional<int> hours, std::optional<std::int64_t> maxUses);

/// POST /servers/{server}/invites/direct-messages {targetUserId}.
http::HandlerResult sendDirectInvite(app::Services& s, http::Request& r);

}  // namespace vesmoro::invites
