/*
 * Wires the route groups to one router and decides which token a request is judged by. The
 * authenticator takes the token out of the request and leaves the session and ban checks to
 * AuthService.
 */
#include "app/routes.h"

#include "admin/module.h"
#include "app/chat_module.h"
#include "auth/routes.h"
#include "hub/endpoint.h"
#include "invites/module.h"
#include "links/module.h"
#include "notify/notify.h"
#include "presence/presence.h"
#include "social/module.h"
#include "storage/routes.h"
#include "users/routes.h"
#include "voice/module.h"

namespace vesmoro::app {

void registerRoutes(http::Router& router, Services& services, hub::Negotiations& negotiations) {
  auth::registerAuthRoutes(router, services);
  users::registerUserRoutes(router, services);
  storage::registerStorageRoutes(router, services);
  hub::registerHubRoutes(router, services, negotiations);
  chat::registerRoutes(router, services);
  social::registerRoutes(router, services);
  presence::registerRoutes(router, services);
  notify::registerRoutes(router, services);
  admin::registerRoutes(router, services);
  invites::registerRoutes(router, services);
  links::registerRoutes(router, services);
  voice::registerRoutes(router, services);
}

http::Authenticator makeAuthenticator(Services& services) {
  // Captures services by reference, so the bundle must outlive the router that holds this
  // function.
  return [&services](const http::Request& r) -> Result<http::AuthContext> {
    const auto header = r.header("authorization");
    std::string token;
    // Both prefixes are 7 characters long, so a size above 7 means that something follows. A
    // header that fails this test still lets a hub path use its query token.
    if (header.size() > 7 && (header.rfind("Bearer ", 0) == 0 || header.rfind("bearer ", 0) == 0))
      token = header.substr(7);
    else if (r.path.rfind("/hubs/", 0) == 0)
      token = r.queryValue("access_token").value_or("");
    if (token.empty()) return ApiError::unauthorized();
    return services.auth.authenticate(token);
  };
}

}  // namespace vesmoro::app
