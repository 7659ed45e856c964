#pragma once
// Binding a domain's handlers under /api, each called with the services.
#include <string>

#include "app/services.h"
#include "http/router.h"

namespace vesmoro::app {

using ApiHandler = http::HandlerResult (*)(Services&, http::Request&);

/// bind("GET", "/friends", overview) serves GET /api/friends with overview(services, request).
class ApiRoutes {
 public:
  ApiRoutes(http::Router& router, Services& services) : router_(router), services_(services) {}

  void operator()(const char* method, const std::string& pattern, ApiHandler handler) const {
    router_.add(method, "/api" + pattern, [&s = services_, handler](http::Request& r) { return handler(s, r); });
  }

 private:
  http::Router& router_;
  Services& services_;
};

}  // namespace vesmoro::app
