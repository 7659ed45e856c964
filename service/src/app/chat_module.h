#pragma once
// The chat domain's entry points (servers, channels, members, roles,
// messages...). The platform calls them once at start-up; the domain
// registers its routes, installs the hub authoriser and adds hub methods.
#include "app/services.h"
#include "http/router.h"

namespace vesmoro::chat {

/// Registers the domain's REST routes and hub wiring (hub.setAuthoriser, ...).
void registerRoutes(http::Router& router, app::Services& services);

/// Fills an empty database with demo data (--demo-data). Called after
/// migrations, only when no user exists yet.
void seedDemoData(app::Services& services);

}  // namespace vesmoro::chat
