#pragma once
// The social domain: friends, friend requests, blocks and conversations. The
// platform calls registerRoutes once at start-up, after the chat domain.
#include "app/services.h"
#include "http/router.h"

namespace vesmoro::social {

void registerRoutes(http::Router& router, app::Services& services);

/// Demo friendships among alice, bob and carol, a direct and a group
/// conversation with a few messages (--demo-data, after the chat demo).
void seedDemoData(app::Services& services);

}  // namespace vesmoro::social
