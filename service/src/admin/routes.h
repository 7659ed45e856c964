#pragma once
// How the administration files hand their routes to registerRoutes.
#include <functional>
#include <string>

#include "app/services.h"
#include "http/message.h"

namespace vesmoro::admin {

using Handler = http::HandlerResult (*)(app::Services&, http::Request&);
/// Binds a handler to a method and a path under /api.
using Binder = std::function<void(const char* method, const std::string& pattern, Handler)>;

void bindModerationRoutes(const Binder& bind);
void bindEmojiRoutes(const Binder& bind);
void bindReactionRoleRoutes(const Binder& bind);
void bindCommandRoutes(const Binder& bind);

/// Reaction roles listen to reaction changes of the chat domain.
void watchReactions(app::Services& s);

}  // namespace vesmoro::admin
