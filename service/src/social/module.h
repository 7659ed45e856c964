#pragma once
// The social domain: friends, friend requests and blocks. The platform calls
// registerRoutes once at start-up, after the chat domain.
#include "app/services.h"
#include "http/router.h"

namespace vesmoro::social {

void registerRoutes(http::Router& router, app::Services& services);

}  // namespace vesmoro::social
