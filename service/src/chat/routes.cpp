// The chat domain's routing table and its wiring into the platform: the
// Context hooks come from the services built at start-up.
#include "app/chat_module.h"
#include "auth/accounts.h"
#include "chat/access.h"
#include "chat/handlers.h"

namespace vesmoro::chat {
namespace {

// Backs the ctx.user hook. It reads on the caller's connection, so a lookup made inside a
// transaction belongs to it. The column list and readUser come from the same place and must stay
// in step.
std::optional<UserBrief> lookupUser(app::Services& s, store::Connection& c, const std::string& id) {
  auto st = c.query(std::string("SELECT ") + auth::kUserColumns + " FROM users WHERE id = ?", id);
  if (!st.step()) return std::nullopt;
  auto u = auth::readUser(st);
  // Presence: a user without a live hub connection shows as offline whatever
  // status they picked; an online user shows the status they chose.
  std::string status = s.hub.isOnline(u.id) ? u.status : "offline";
  // Filled by position, so the order of the values must match the fields of UserBrief.
  return UserBrief{u.id, u.username, u.displayName, s.accounts.avatarUrl(u), status, u.isBot};
}

// Translates the names used by handlers into storage kinds. An unknown name gives an empty result,
// which the hooks below turn into a request error before storage is called.
std::optional<storage::UploadKind> uploadKind(const std::string& kind) {
  if (kind == "attachment") return storage::UploadKind::Attachment;
  if (kind == "icon") return storage::UploadKind::ServerIcon;
  if (kind == "background") return storage::UploadKind::ServerBackground;
  return std::nullopt;
}

// Anything other than an attachment gets the server media code. Both callers have already turned
// away unknown kinds, so in practice that means icons and backgrounds.
const char* uploadErrorCode(const std::string& kind) {
  return kind == "attachment" ? "messages.attachment_upload_invalid" : "moderation.server_media_invalid";
}

// Fills the context with the database and the hooks, which keeps the handlers free of direct calls
// to the services. The lambdas hold s by reference and the context lives as long as the process,
// so the services must outlive any request.
void wire(Context& ctx, app::Services& s) {
  ctx.db = &s.db;
  ctx.user = [&s](store::Connection& c, const std::string& id) { return lookupUser(s, c, id); };
  ctx.publicUrl = [&s](const std::string& key) { return s.storage.publicUrl(key); };
  // Passes a duration of one hour with the key, where publicUrl passes none. Attachments are
  // served through this hook, server images through the other.
  ctx.accessUrl = [&s](const std::string& key) { return s.storage.accessUrl(key, std::chrono::hours(1)); };
  ctx.createUploadSession = [&s](const std::string& userId, const std::string& kind, const std::string& fileName,
                                 const std::string& contentType, std::int64_t size) -> Result<nlohmann::json> {
    auto k = uploadKind(kind);
    if (!k) return ApiError::badRequest("common.request_invalid", "Unknown upload kind.");
    // The storage fields are filled by position. The error code goes along so that storage can
    // report a refusal in the terms of the call that asked.
    return s.storage.createUploadSession({*k, userId, std::nullopt, fileName, contentType, size, uploadErrorCode(kind)});
  };
  // Looks up a finished upload for the same user and kind it was requested for, and passes on
  // storage's error if that fails. Just the key, content type and size are handed back.
  ctx.findUpload = [&s](const std::string& userId, const std::string& kind,
                        const std::string& key) -> Result<StoredObject> {
    auto k = uploadKind(kind);
    if (!k) return ApiError::badRequest("common.request_invalid", "Unknown upload kind.");
    VES_TRY(auto o, s.storage.uploadedObject(key, *k, userId, std::nullopt, uploadErrorCode(kind)));
    return StoredObject{o.key, o.contentType, o.sizeBytes};
  };
  ctx.removeObject = [&s](const std::string& key) { s.storage.remove(key); };
  ctx.removeFromGroup = [&s](const std::string& userId, const std::string& group) {
    s.hub.removeUserFromGroup(userId, group);
  };
  ctx.publish = [&s](const std::string& group, const std::string& event, const nlohmann::json& payload) {
    s.hub.emit(group, event, payload);
  };
}

// Joining a server group needs membership; a channel group needs the right to
// view it; a conversation group needs membership of the conversation.
void installAuthoriser(Context& ctx, hub::Hub& hub) {
  // The callback keeps a reference to the context, so the context must outlive the hub's use of
  // it. Each decision opens its own connection, as there is no request to borrow one from.
  hub.setAuthoriser([&ctx](const std::string& userId, hub::GroupKind kind, const std::string& id) {
    auto c = ctx.db->connect();
    switch (kind) {
      case hub::GroupKind::Server: return isMember(c, id, userId);
      // Only success or failure counts: the hub gets a yes or no, and the reason for a refusal is
      // dropped.
      case hub::GroupKind::Channel: return loadChannelAccess(c, id, userId).ok();
      case hub::GroupKind::Conversation:
        return c.query("SELECT 1 FROM conversation_members WHERE conversation_id = ? AND user_id = ?", id, userId)
            .step();
    }
    // Reached if the kind is none of the cases above; joining is then refused.
    return false;
  });
}

}  // namespace

// Returns the same object on each call. Its hooks stay empty until registerRoutes has wired them,
// so it must not be used for requests before that.
Context& serviceContext() {
  // One context for the life of the process; the router keeps references to it.
  static Context ctx;
  return ctx;
}

// Call this once at start-up, before requests are served. The context is wired and the authoriser
// installed first, so a route never runs against an empty context.
void registerRoutes(http::Router& router, app::Services& services) {
  Context& ctx = serviceContext();
  wire(ctx, services);
  installAuthoriser(ctx, services.hub);

  // Adds the /api prefix and adapts a handler, which takes a context and a request, to the router,
  // which passes just a request. The handler is copied into the inner lambda because the parameter
  // is gone once bind returns; the context can be held by reference because it is static.
  auto bind = [&](const char* method, const std::string& pattern, Handler h) {
    router.add(method, "/api" + pattern, [h, &ctx](http::Request& r) { return h(ctx, r); });
  };
  // The names in braces are what handlers read with req.param, so renaming one here means changing
  // those handlers too. The uuid part restricts what the segment matches.
  const std::string S = "/servers/{server:uuid}";
  const std::string C = "/channels/{channel:uuid}";
  // With the prefix, M + "/pin" becomes /api/channels/{channel:uuid}/messages/{message:uuid}/pin.
  // Message paths carry no server id; the handlers reach the server through the channel.
  const std::string M = C + "/messages/{message:uuid}";

  bind("GET", "/servers", servers::list);
  bind("POST", "/servers", servers::create);
  bind("GET", S, servers::get);
  bind("PATCH", S, servers::update);
  bind("DELETE", S, servers::remove);
  bind("PUT", S + "/vanity", servers::setVanity);
  bind("DELETE", S + "/membership", servers::leave);
  bind("PUT", S + "/members/me/nickname", servers::setNickname);
  bind("POST", S + "/icon/upload-session", servers::iconSession);
  bind("POST", S + "/icon/complete", servers::iconComplete);
  bind("DELETE", S + "/icon", servers::iconDelete);
  bind("POST", S + "/background/upload-session", servers::backgroundSession);
  bind("POST", S + "/background/complete", servers::backgroundComplete);
  bind("DELETE", S + "/background", servers::backgroundDelete);
  bind("GET", S + "/members", servers::members);
  bind("GET", S + "/members/directory", servers::directory);
  bind("GET", S + "/read-states", servers::readStates);
  bind("GET", S + "/voice-state", servers::voiceState);

  bind("GET", S + "/channels", channels::list);
  bind("POST", S + "/channels", channels::create);
  // The fixed word categories is not a uuid, so these paths cannot be mistaken for the ones with a
  // channel id below.
  bind("GET", S + "/channels/categories", channels::categories);
  bind("POST", S + "/channels/categories", channels::createCategory);
  bind("PATCH", S + "/channels/categories/{category:uuid}", channels::updateCategory);
  bind("DELETE", S + "/channels/categories/{category:uuid}", channels::removeCategory);
  bind("PUT", S + "/channels/layout", channels::layout);
  bind("PATCH", S + "/channels/{channel:uuid}", channels::update);
  bind("DELETE", S + "/channels/{channel:uuid}", channels::remove);
  bind("GET", S + "/channels/{channel:uuid}/permissions", channels::channelRules);
  bind("PUT", S + "/channels/{channel:uuid}/permissions", channels::replaceChannelRules);
  bind("GET", S + "/categories/{category:uuid}/permissions", channels::categoryRules);
  bind("PUT", S + "/categories/{category:uuid}/permissions", channels::replaceCategoryRules);

  bind("GET", S + "/roles", roles::list);
  bind("POST", S + "/roles", roles::create);
  // The word order is not a uuid either, so this path stays apart from the two for a single role.
  bind("PUT", S + "/roles/order", roles::order);
  bind("PATCH", S + "/roles/{role:uuid}", roles::update);
  bind("DELETE", S + "/roles/{role:uuid}", roles::remove);
  // Listed with the roles although the path lies under members: the handler needs both the server
  // and the user parameter.
  bind("PUT", S + "/members/{user:uuid}/roles", roles::memberRoles);

  bind("PUT", C + "/read-state", channels::updateReadState);
  bind("GET", C + "/messages", messages::page);
  bind("POST", C + "/messages", messages::send);
  bind("GET", C + "/messages/search", messages::search);
  // Sits beside the messages and not under one, because a file is uploaded before the message that
  // will carry it is sent.
  bind("POST", C + "/messages/attachments/upload-session", messages::attachmentSession);
  bind("GET", C + "/pins", messages::pins);
  bind("PATCH", M, messages::edit);
  bind("DELETE", M, messages::remove);
  bind("GET", M + "/context", messages::context);
  bind("GET", M + "/revisions", messages::revisions);
  bind("PUT", M + "/pin", messages::pin);
  bind("DELETE", M + "/pin", messages::unpin);
  bind("POST", M + "/forward", messages::forward);
  bind("POST", M + "/report", messages::report);
  bind("POST", M + "/poll/votes", messages::vote);
  bind("GET", M + "/attachments/{attachment:uuid}/access-url", messages::attachmentUrl);
  // Three DELETE paths with different reach: this one empties the message, /me removes the
  // caller's own reaction, and /users names whose reaction goes. The last two take the emoji from
  // the request body.
  bind("DELETE", M + "/reactions", messages::clearReactions);
  bind("GET", M + "/reactions/details", messages::reactionDetails);
  bind("PUT", M + "/reactions/me", messages::addReaction);
  bind("DELETE", M + "/reactions/me", messages::removeReaction);
  bind("DELETE", M + "/reactions/users/{user:uuid}", messages::removeUserReaction);
}

}  // namespace vesmoro::chat
