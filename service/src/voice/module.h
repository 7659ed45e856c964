#pragma once
// Voice rooms: channel and conversation joins with their tickets, leaves,
// participants, call pings and the room membership events. The platform calls
// registerRoutes once at start-up, after the chat domain.
#include "app/services.h"
#include "http/router.h"

namespace vesmoro::voice {

void registerRoutes(http::Router& router, app::Services& services);

}  // namespace vesmoro::voice
