// The chat hook without the chat domain (VESMORO_SERVICE_CHAT=OFF): no
// routes, every hub join refused by the hub's default authoriser, no demo data.
#include "app/chat_module.h"

namespace vesmoro::chat {

void registerRoutes(http::Router&, app::Services&) {}

void seedDemoData(app::Services&) {}

}  // namespace vesmoro::chat
