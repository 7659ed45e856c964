#pragma once
#include "app/services.h"
#include "http/router.h"

namespace vesmoro::hub {
class Negotiations;
}

namespace vesmoro::app {

/// Every REST route of the service, in one place: the platform's groups,
/// then the chat domain's.
void registerRoutes(http::Router& router, Services& services, hub::Negotiations& negotiations);

/// The router's authenticator: a bearer token from the Authorization header,
/// or on hub paths from the access_token query (WebSocket clients cannot set headers).
http::Authenticator makeAuthenticator(Services& services);

}  // namespace vesmoro::app
