#pragma once
// Server administration: moderation (kick, mutes, timeouts, bans, voice
// moves), the moderation log, custom emoji, reaction roles and the built-in
// slash commands. The platform calls registerRoutes once, after chat.
#include "app/services.h"
#include "http/router.h"

namespace vesmoro::admin {

void registerRoutes(http::Router& router, app::Services& services);

}  // namespace vesmoro::admin
