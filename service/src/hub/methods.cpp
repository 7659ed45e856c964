// The hub methods every client calls. Joining asks the domain's authoriser;
// leaving needs no permission. Repeats of either are accepted.
#include <optional>

#include "hub/hub.h"

namespace vesmoro::hub {

using nlohmann::json;

namespace {
// Reads args[0] unchecked, which relies on invoke having matched the registered count of 1. The
// limit of 64 is in bytes, and a longer id gets the same error as an empty one.
Result<std::string> idArgument(const json& args) {
  if (!args[0].is_string() || args[0].get<std::string>().empty() || args[0].get<std::string>().size() > 64)
    return ApiError::badRequest("hub.arguments_invalid", "The id must be a non-empty string.");
  return args[0].get<std::string>();
}

Method joinMethod(GroupKind kind) {
  return [kind](CallContext& ctx, const json& args) -> Result<json> {
    VES_TRY(auto id, idArgument(args));
    if (!ctx.hub.authorise(ctx.userId, kind, id))
      return ApiError::forbidden("hub.join_forbidden", "You cannot join this group.");
    // The prefix comes from kind, not from the client: id "42" gives "channel:42", so no argument
    // can reach a "user:" group.
    ctx.hub.join(*ctx.peer, groupName(kind, id));
    return json();
  };
}

Method leaveMethod(GroupKind kind) {
  return [kind](CallContext& ctx, const json& args) -> Result<json> {
    VES_TRY(auto id, idArgument(args));
    // Leaving a group that was never joined changes nothing and still completes normally.
    ctx.hub.leave(*ctx.peer, groupName(kind, id));
    return json();
  };
}

Method typingMethod(GroupKind kind, const char* event, const char* idKey, UserDescriber describe) {
  // Copies the event and idKey pointers, not their text, so they must outlive the method, as
  // string literals do.
  return [=](CallContext& ctx, const json& args) -> Result<json> {
    VES_TRY(auto id, idArgument(args));
    // A connection that has not joined the group still passes the check below if the authoriser
    // would let it join.
    const auto group = groupName(kind, id);
    // Only members of the group may announce typing in it.
    if (!ctx.hub.isMember(*ctx.peer, group) && !ctx.hub.authorise(ctx.userId, kind, id))
      return ApiError::forbidden("hub.typing_forbidden", "You cannot type here.");
    auto who = describe(ctx.userId);
    if (!who) return ApiError::forbidden("hub.user_unavailable", "Your account is not available.");
    json payload{{idKey, id},
                 {"userId", ctx.userId},
                 {"username", who->value("username", "")},
                 {"displayName", who->value("displayName", "")}};
    // The payload is wrapped as a one-element list because invocationFrame replaces a non-array
    // with an empty one. The typist's other connections are left out too.
    ctx.hub.publishExceptUser(group, ctx.userId, event, json::array({payload}));
    return json();
  };
}
}  // namespace

// Call once per hub, since addMethod throws on a repeated name.
void registerBuiltinMethods(Hub& hub, UserDescriber describe) {
  hub.addMethod("JoinServer", 1, joinMethod(GroupKind::Server));
  hub.addMethod("LeaveServer", 1, leaveMethod(GroupKind::Server));
  hub.addMethod("JoinChannel", 1, joinMethod(GroupKind::Channel));
  hub.addMethod("LeaveChannel", 1, leaveMethod(GroupKind::Channel));
  hub.addMethod("JoinConversation", 1, joinMethod(GroupKind::Conversation));
  hub.addMethod("LeaveConversation", 1, leaveMethod(GroupKind::Conversation));
  hub.addMethod("StartTyping", 1, typingMethod(GroupKind::Channel, "TypingStarted", "channelId", describe));
  hub.addMethod("StartConversationTyping", 1,
                typingMethod(GroupKind::Conversation, "ConversationTypingStarted", "conversationId", describe));
  // Unlike the protocol's type 6 message, this is an ordinary invocation and gets a completion
  // when it carries an id.
  hub.addMethod("Ping", 0, [](CallContext&, const json&) -> Result<json> { return json(); });
}

}  // namespace vesmoro::hub
