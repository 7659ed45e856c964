// Voice rooms of channels and conversations: joins answer a ticket for the
// media server, and every change of who is in a room reaches the people who
// see that room (the server's group for channels, each member for calls).
#include <nlohmann/json.hpp>

#include <mutex>
#include <unordered_map>

#include "admin/moderation.h"
#include "app/api_routes.h"
#include "chat/access.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "notify/notify.h"
#include "voice/conversations.h"
#include "voice/module.h"
#include "voice/sessions.h"
#include "voice/ticket.h"

namespace vesmoro::voice {

using nlohmann::json;
using http::HandlerResult;
using http::Request;
using http::Response;

namespace {

ApiError channelNotFound() { return ApiError::notFound("voice.channel_not_found", "The voice channel was not found."); }
ApiError conversationNotFound() {
  return ApiError::notFound("voice.conversation_not_found", "The conversation was not found.");
}
ApiError callBlocked() {
  return ApiError::forbidden("voice.conversation_call_blocked", "A call with this user is blocked.");
}

/// {userId, displayName, avatarUrl}; nothing for an account that is gone.
std::optional<json> participant(app::Services& s, const std::string& userId) {
  auto u = s.accounts.findById(userId);
  if (!u) return std::nullopt;
  json j{{"userId", u->id}, {"displayName", u->displayName}, {"avatarUrl", nullptr}};
  if (auto url = s.accounts.avatarUrl(*u)) j["avatarUrl"] = *url;
  return j;
}

json participants(app::Services& s, const std::vector<std::string>& userIds) {
  auto out = json::array();
  for (const auto& id : userIds)
    if (auto p = participant(s, id)) out.push_back(*p);
  return out;
}

std::string ticket(app::Services& s, const json& me, const std::string& room, bool mic, bool camera, bool screen) {
  Grant g{me["userId"], me["displayName"], room, mic, camera, screen, clock::nowSeconds()};
  // The media server reads the key pair as the texts of the secrets file.
  return signTicket(g, crypto::base64UrlEncode(s.secrets.voiceApiKey), crypto::base64UrlEncode(s.secrets.voiceApiSecret));
}

// --- who hears about a room ------------------------------------------------

void announceChannel(app::Services& s, const std::string& serverId, const std::string& channelId, const char* action,
                     json who) {
  who["action"] = action;
  who["channelId"] = channelId;
  s.hub.emit("server:" + serverId, "VoiceStateChanged", who);
}

void announceConversation(app::Services& s, const std::vector<std::string>& members, const std::string& conversationId,
                          const char* action, json who) {
  who["action"] = action;
  who["conversationId"] = conversationId;
  for (const auto& m : members) s.hub.publishToUser(m, "ConversationVoiceStateChanged", json::array({who}));
}

/// Tells the people of a room the user left by joining another one.
void announceLeft(app::Services& s, const Room& room, const json& who) {
  if (room.scope == Scope::Channel) {
    if (room.serverId) announceChannel(s, *room.serverId, room.id, "left", who);
    return;
  }
  auto c = s.db.connect();
  if (auto conv = conversationFor(c, room.id, who["userId"])) announceConversation(s, conv->memberIds, room.id, "left", who);
}

// --- channel rooms ---------------------------------------------------------

struct ChannelJoin {
  std::string serverId;
  bool mic = false, stream = false;
  std::optional<Room> previous;
  std::vector<std::string> members;
};

HandlerResult joinChannel(app::Services& s, Request& r) {
  const auto& channelId = r.param("channel");
  const auto& me = r.userId();
  VES_TRY(auto join, s.db.transaction([&](store::Connection& c) -> Result<ChannelJoin> {
    auto access = chat::loadChannelAccess(c, channelId, me);
    if (!access) return channelNotFound();
    if (access->channel.type != "voice")
      return ApiError::badRequest("voice.channel_type_invalid", "This is not a voice channel.");
    if (!access->can(chat::Perm::Connect))
      return ApiError::forbidden("common.forbidden", "You may not connect to this voice channel.");
    const auto& serverId = access->channel.serverId;
    auto st = c.query("SELECT is_muted, timed_out_until FROM server_members WHERE server_id = ? AND user_id = ?",
                      serverId, me);
    if (!st.step()) return channelNotFound();
    const bool serverMuted = st.boolean(0);
    if (auto until = st.optInteger(1); until && *until > clock::nowMs())
      return ApiError::forbidden("voice.join_blocked_by_timeout", "You are timed out in this server.")
          .with("timedOutUntil", clock::iso(*until));
    ChannelJoin j{serverId, access->can(chat::Perm::Speak) && !serverMuted, access->can(chat::Perm::Stream), {}, {}};
    j.previous = enter(c, {Scope::Channel, channelId, serverId}, me);
    j.members = roomMembers(c, Scope::Channel, channelId);
    return j;
  }));
  auto who = participant(s, me);
  if (!who) return ApiError::forbidden("voice.user_unavailable", "Your account is not available.");
  if (join.previous) announceLeft(s, *join.previous, *who);
  announceChannel(s, join.serverId, channelId, "joined", *who);
  return http::ok({{"token", ticket(s, *who, channelRoom(channelId), join.mic, join.stream, join.stream)},
                   {"url", s.options.mediaUrl},
                   {"participants", participants(s, join.members)},
                   {"canPublishMicrophone", join.mic},
                   {"canShareScreen", join.stream}});
}

HandlerResult leaveChannel(app::Services& s, Request& r) {
  const auto& channelId = r.param("channel");
  std::optional<std::string> serverId;
  bool left = false;
  {
    auto c = s.db.connect();
    auto channel = chat::findChannel(c, channelId);
    if (!channel) return channelNotFound();
    serverId = channel->serverId;
    left = exitRoom(c, Scope::Channel, channelId, r.userId());
  }
  // Leaving a room one is not in changes nothing; the client's retried leaves
  // must not fail for that.
  if (left)
    if (auto who = participant(s, r.userId())) announceChannel(s, *serverId, channelId, "left", *who);
  return Response::noContent();
}

// --- conversation calls ----------------------------------------------------

/// The conversation with its members, refused when the caller is not one or
/// when the other person of a direct conversation is blocked or gone.
Result<ConversationInfo> callable(app::Services& s, store::Connection& c, const std::string& id, const std::string& me) {
  auto conv = conversationFor(c, id, me);
  if (!conv) return conversationNotFound();
  if (conv->isGroup) return *conv;
  for (const auto& other : conv->memberIds) {
    if (other == me) continue;
    if (blockedBetween(c, me, other)) return callBlocked();
    auto u = s.accounts.findById(other);
    if (!u || u->platformBannedAt)
      return ApiError::forbidden("voice.conversation_participant_unavailable", "The other person cannot be called.");
  }
  return *conv;
}

HandlerResult joinConversation(app::Services& s, Request& r) {
  const auto& id = r.param("conversation");
  const auto& me = r.userId();
  std::optional<Room> previous;
  std::vector<std::string> members;
  VES_TRY(auto conv, s.db.transaction([&](store::Connection& c) -> Result<ConversationInfo> {
    VES_TRY(auto info, callable(s, c, id, me));
    previous = enter(c, {Scope::Conversation, id, std::nullopt}, me);
    members = roomMembers(c, Scope::Conversation, id);
    return info;
  }));
  auto who = participant(s, me);
  if (!who) return ApiError::forbidden("voice.user_unavailable", "Your account is not available.");
  if (previous) announceLeft(s, *previous, *who);
  announceConversation(s, conv.memberIds, id, "joined", *who);
  // Calls carry voice and camera; screen sharing belongs to server channels.
  return http::ok({{"token", ticket(s, *who, conversationRoom(id), true, true, false)},
                   {"url", s.options.mediaUrl},
                   {"participants", participants(s, members)},
                   {"canPublishMicrophone", true},
                   {"canShareScreen", false}});
}

HandlerResult leaveConversation(app::Services& s, Request& r) {
  const auto& id = r.param("conversation");
  std::optional<ConversationInfo> conv;
  bool left = false;
  {
    auto c = s.db.connect();
    conv = conversationFor(c, id, r.userId());
    left = exitRoom(c, Scope::Conversation, id, r.userId());
  }
  if (!conv && !left) return conversationNotFound();
  if (left && conv)
    if (auto who = participant(s, r.userId())) announceConversation(s, conv->memberIds, id, "left", *who);
  return Response::noContent();
}

HandlerResult conversationParticipants(app::Services& s, Request& r) {
  std::vector<std::string> members;
  {
    auto c = s.db.connect();
    if (!conversationFor(c, r.param("conversation"), r.userId())) return conversationNotFound();
    members = roomMembers(c, Scope::Conversation, r.param("conversation"));
  }
  return http::ok(participants(s, members));
}

HandlerResult ping(app::Services& s, Request& r) {
  const auto& id = r.param("conversation");
  const auto& me = r.userId();
  std::optional<ConversationInfo> conv;
  {
    auto c = s.db.connect();
    VES_TRY(auto info, callable(s, c, id, me));
    conv = std::move(info);
  }
  auto who = participant(s, me);
  if (!who) return ApiError::forbidden("voice.user_unavailable", "Your account is not available.");
  json event{{"conversationId", id},
             {"conversationName", conv->name ? json(*conv->name) : json(nullptr)},
             {"actorUserId", me},
             {"actorDisplayName", (*who)["displayName"]}};
  for (const auto& m : conv->memberIds)
    if (m != me) s.hub.publishToUser(m, "ConversationVoicePingReceived", json::array({event}));
  notify::conversationVoicePing(s, id, me);
  return Response::noContent();
}

// --- leaving with the last connection -------------------------------------

/// Counts each user's returns, so a grace timer knows whether the connection
/// it was started for is still the last one seen.
class Returns {
 public:
  std::uint64_t bump(const std::string& userId) {
    std::lock_guard lock(mutex_);
    return ++generation_[userId];
  }
  std::uint64_t current(const std::string& userId) {
    std::lock_guard lock(mutex_);
    return generation_[userId];
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::uint64_t> generation_;
};

/// Takes a user whose client is gone out of the room they were in, telling
/// its people as a leave does.
void dropFromVoice(app::Services& s, const std::string& userId) {
  std::optional<Room> room;
  {
    auto c = s.db.connect();
    auto session = sessionOf(c, userId);
    if (!session || !exitRoom(c, session->room.scope, session->room.id, userId)) return;
    room = session->room;
  }
  if (auto who = participant(s, userId)) announceLeft(s, *room, *who);
}

/// A client that vanished (crash, lost network) never sends its leave; once
/// the grace period passes without a new connection of theirs, they go.
void leaveWithLastConnection(app::Services& s) {
  auto returns = std::make_shared<Returns>();
  s.hub.onUserOnline([returns](const std::string& userId) { returns->bump(userId); });
  s.hub.onUserOffline([&s, returns](const std::string& userId) {
    const auto seen = returns->bump(userId);
    s.after(std::chrono::seconds(s.options.voiceGraceSeconds), [&s, returns, userId, seen] {
      if (returns->current(userId) != seen || s.hub.isOnline(userId)) return;
      dropFromVoice(s, userId);
    });
  });
}

}  // namespace

void registerRoutes(http::Router& router, app::Services& s) {
  // Nobody is in a room when the service starts: rows left by a previous run
  // would show people who are long gone.
  {
    auto c = s.db.connect();
    clearAll(c);
  }
  // Moves between voice channels need to know where the member is.
  admin::setVoiceLocator([&s](const std::string& serverId, const std::string& userId) -> std::optional<std::string> {
    auto c = s.db.connect();
    auto session = sessionOf(c, userId);
    if (!session || session->room.scope != Scope::Channel || session->room.serverId != serverId) return std::nullopt;
    return session->room.id;
  });
  leaveWithLastConnection(s);
  const app::ApiRoutes bind(router, s);
  const std::string C = "/channels/{channel:uuid}/voice";
  const std::string V = "/conversations/{conversation}/voice";
  bind("POST", C + "/join", joinChannel);
  bind("POST", C + "/leave", leaveChannel);
  bind("POST", V + "/join", joinConversation);
  bind("POST", V + "/leave", leaveConversation);
  bind("GET", V + "/participants", conversationParticipants);
  bind("POST", V + "/ping", ping);
}

}  // namespace vesmoro::voice
