#pragma once
// Everything a route group needs, built once at start-up and handed to each
// registerXxxRoutes function.
#include <chrono>
#include <functional>
#include <string>

#include "app/options.h"
#include "auth/accounts.h"
#include "auth/auth_service.h"
#include "hub/hub.h"
#include "storage/object_store.h"
#include "store/db.h"
#include "store/secrets.h"

namespace vesmoro::app {

struct Services {
  const Options& options;
  /// http://HOST:PORT the service is reached at (absolute URLs of files).
  std::string publicOrigin;
  store::Db& db;
  const store::Secrets& secrets;
  auth::Accounts& accounts;
  auth::AuthService& auth;
  storage::ObjectStore& storage;
  hub::Hub& hub;
  /// Runs `task` once on the service's threads after `delay` (grace periods).
  std::function<void(std::chrono::milliseconds delay, std::function<void()> task)> after;
};

}  // namespace vesmoro::app
