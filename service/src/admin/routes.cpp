/*
 * Registers the administration routes group by group through one Binder, then starts listening for
 * reaction changes.
 */
#include "admin/routes.h"

#include "admin/module.h"

namespace vesmoro::admin {

void registerRoutes(http::Router& router, app::Services& s) {
  const Binder bind(router, s);
  bindModerationRoutes(bind);
  bindEmojiRoutes(bind);
  bindReactionRoleRoutes(bind);
  bindCommandRoutes(bind);
  watchReactions(s);
}

}  // namespace vesmoro::admin
