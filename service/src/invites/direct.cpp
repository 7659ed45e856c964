#include "invites/direct.h"

namespace vesmoro::invites {

http::HandlerResult sendDirectInvite(app::Services&, http::Request&) {
  return ApiError(501, "common.not_implemented", "Direct invites are not available yet.");
}

}  // namespace vesmoro::invites
