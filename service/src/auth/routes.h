#pragma once
#include "app/services.h"
#include "http/router.h"

namespace vesmoro::auth {

/// /api/auth/*, /api/legal/catalog, /api/users/me and the platform admin calls.
void registerAuthRoutes(http::Router& router, app::Services& services);
/// Client details for a new session, from the request's headers and address.
ClientInfo clientInfo(const http::Request& request);

}  // namespace vesmoro::auth
