#pragma once
#include "app/services.h"
#include "http/router.h"

namespace vesmoro::users {

/// PATCH /api/users/me and the avatar upload calls.
void registerUserRoutes(http::Router& router, app::Services& services);

}  // namespace vesmoro::users
