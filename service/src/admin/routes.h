#pragma once
// How the administration files hand their routes to registerRoutes.
#include "app/api_routes.h"

namespace vesmoro::admin {

using Handler = app::ApiHandler;
/// Binds a handler to a method and a path under /api.
using Binder = app::ApiRoutes;

void bindModerationRoutes(const Binder& bind);
void bindEmojiRoutes(const Binder& bind);
void bindReactionRoleRoutes(const Binder& bind);
void bindCommandRoutes(const Binder& bind);

/// Reaction roles listen to reaction changes of the chat domain.
void watchReactions(app::Services& s);

}  // namespace vesmoro::admin
