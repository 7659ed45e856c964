#include "bridge/host_context.h"

namespace vesmoro::bridge {

void register_fallback_operations(Catalogue& catalogue, HostContext&) {
  // No link has reached this process yet: the deep-link group replaces this
  // with the URLs of the launch once it handles the vesmoro scheme.
  catalogue.add_if_absent({"plugin:deep-link|get_current", {}, Runs::Sync,
                           [](const Json&, Reply reply) { reply(Outcome::success(nullptr)); }});
}

}  // namespace vesmoro::bridge
