#pragma once
// The hub's HTTP side: negotiate, and the WebSocket upgrade at /hubs/chat.
#include "app/services.h"
#include "http/router.h"
#include "http/server.h"

namespace vesmoro::hub {

class Negotiations;

/// POST /hubs/chat/negotiate.
void registerHubRoutes(http::Router& router, app::Services& services, Negotiations& negotiations);
/// Decides on upgrades at /hubs/chat: a valid access token (access_token query
/// or bearer header) and, when given, a connection token from negotiate.
http::UpgradeHandler makeUpgradeHandler(app::Services& services, Negotiations& negotiations);

/// Connection tokens handed out by negotiate, valid for one connect within a minute.
class Negotiations {
 public:
  std::string create(const std::string& userId);
  /// True when the token was issued to this user and not used yet.
  bool consume(const std::string& token, const std::string& userId);

 private:
  struct Entry {
    std::string userId;
    std::int64_t expiresAtMs;
  };
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

}  // namespace vesmoro::hub
