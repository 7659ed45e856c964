// An invite sent to a person: a fresh 24-hour invite of the server, posted as
// "vesmoro-invite:<code>" into the direct conversation with them, under the
// same block and friends-only rules as any direct message.
#include "invites/direct.h"

#include "auth/accounts.h"
#include "chat/access.h"
#include "core/clock.h"
#include "http/json_fields.h"
#include "social/conversations.h"
#include "social/people.h"

namespace vesmoro::invites {

using nlohmann::json;

http::HandlerResult sendDirectInvite(app::Services& s, http::Request& r) {
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto target, http::requireString(body, "targetUserId", "invites.target_user_invalid"));
  const auto& serverId = r.param("server");
  const auto& me = r.userId();
  if (target == me) return ApiError::badRequest("invites.target_user_invalid", "You cannot invite yourself.");
  {
    auto c = s.db.connect();
    VES_TRY(auto m, chat::requireServerPerm(c, serverId, me, chat::Perm::CreateInvites));
    auto user = c.query(std::string("SELECT ") + auth::kUserColumns + " FROM users WHERE id = ?", target);
    if (!user.step()) return ApiError::notFound("invites.target_user_not_found", "This user does not exist.");
    if (auth::readUser(user).isBot) return ApiError::badRequest("invites.target_user_invalid", "Bots cannot be invited.");
    if (chat::isMember(c, serverId, target))
      return ApiError::conflict("invites.target_already_member", "This person is already a member.");
    if (social::blocks(c, me, target) || social::blocks(c, target, me))
      return ApiError::forbidden("invites.direct_message_blocked", "You cannot send messages to this person.");
    if (social::directMessageRefusal(c, me, target))
      return ApiError::forbidden("invites.direct_message_disabled", "This person only takes messages from friends.");
  }
  VES_TRY(auto invite, createInvite(s, serverId, me, 24, std::nullopt));
  std::string conversationId;
  s.db.transaction([&](store::Connection& c) {
    conversationId = social::ensureDirectConversation(c, me, target);
    return true;
  });
  // Posted like any sent message, so the invited person is notified of it.
  auto posted = social::postConversationMessage(s, conversationId, me, "vesmoro-invite:" + invite["code"].get<std::string>());
  if (!posted) return posted.error();
  return http::ok({{"invite", invite}, {"conversationId", conversationId}});
}

}  // namespace vesmoro::invites
