#pragma once
// Server invites: create, list, delete, preview, join (invite and vanity
// codes), and invites sent to a person as a conversation message.
#include "app/services.h"
#include "http/router.h"

namespace vesmoro::invites {

void registerRoutes(http::Router& router, app::Services& services);

}  // namespace vesmoro::invites
