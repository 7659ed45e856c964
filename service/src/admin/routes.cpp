#include "admin/routes.h"

#include "admin/module.h"

namespace vesmoro::admin {

void registerRoutes(http::Router& router, app::Services& s) {
  Binder bind = [&router, &s](const char* method, const std::string& pattern, Handler h) {
    router.add(method, "/api" + pattern, [&s, h](http::Request& r) { return h(s, r); });
  };
  bindModerationRoutes(bind);
  bindEmojiRoutes(bind);
  bindReactionRoleRoutes(bind);
  bindCommandRoutes(bind);
  watchReactions(s);
}

}  // namespace vesmoro::admin
