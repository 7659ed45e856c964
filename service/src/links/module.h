#pragma once
// Link previews: POST /link-previews/resolve fetches a page and reads its
// Open Graph tags for the composer's preview card.
#include "app/services.h"
#include "http/router.h"

namespace vesmoro::links {

void registerRoutes(http::Router& router, app::Services& services);

}  // namespace vesmoro::links
