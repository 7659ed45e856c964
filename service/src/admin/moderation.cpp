/*
 * Carries out moderation on server members. An action that changes data runs its checks, row
 * changes and log entry in one transaction, and tells the hub after that has succeeded. A failed
 * check returns an error from the transaction's lambda, and VES_CHECK then leaves the function
 * before an event goes out. requireOver is the shared gate for kicks, bans, timeouts, mutes and
 * voice moves of somebody else. What the later events need, such as channel ids, is collected
 * inside the transaction into locals declared before it.
 */
#include "admin/moderation.h"

#include <nlohmann/json.hpp>

#include "chat/access.h"
#include "chat/errors.h"
#include "chat/server_setup.h"
#include "core/clock.h"
#include "core/crypto.h"

namespace vesmoro::admin {
namespace {

using nlohmann::json;

ApiError refused() {
  return ApiError::forbidden("messages.operation_forbidden",
                             "You may only act on members whose highest role is below yours, never on the owner.");
}

std::string serverGroup(const std::string& id) { return "server:" + id; }

// The actor's membership, once the permission and the role hierarchy allow the
// act: nobody acts on the owner or on an equal or higher role; the owner may act
// on everybody else. A ban may name someone who is not (or no longer) a member.
Result<chat::Membership> requireOver(store::Connection& c, const Act& act, chat::Perm perm,
                                     bool targetMayBeAbsent = false) {
  VES_TRY(auto m, chat::loadMembership(c, act.serverId, act.actorId));
  bool member = chat::isMember(c, act.serverId, act.targetId);
  if (!member) {
    // The users lookup runs just for callers that pass targetMayBeAbsent. Kicking, muting or
    // timing out a non-member therefore ends in memberNotFound, while a ban needs no more than a
    // row in users.
    bool exists = targetMayBeAbsent && c.query("SELECT 1 FROM users WHERE id = ?", act.targetId).step();
    if (!exists) return chat::errors::memberNotFound();
  }
  // memberRank is asked about members alone; someone outside the server counts as rank 0.
  int rank = member ? chat::memberRank(c, act.serverId, act.targetId) : 0;
  if (!chat::mayModerate(m.actor(), perm, act.targetId == act.actorId, act.targetId == m.server.ownerId, rank))
    return refused();
  return m;
}

// Read inside the transaction because dropGroups runs after it and gets no connection.
std::vector<std::string> channelIds(store::Connection& c, const std::string& serverId) {
  std::vector<std::string> out;
  for (const auto& ch : chat::serverChannels(c, serverId)) out.push_back(ch.id);
  return out;
}

// Someone put out of a server stops hearing it and its channels at once.
void dropGroups(app::Services& s, const std::string& userId, const std::string& serverId,
                const std::vector<std::string>& channels) {
  s.hub.removeUserFromGroup(userId, serverGroup(serverId));
  for (const auto& id : channels) s.hub.removeUserFromGroup(userId, "channel:" + id);
}

void membersChanged(app::Services& s, const std::string& serverId) {
  s.hub.emit(serverGroup(serverId), "ServerMembersChanged", json{{"serverId", serverId}});
}

// The hub takes the event's arguments as an array, so a payload {"serverId": "x"} is sent as
// [{"serverId": "x"}].
void tellUser(app::Services& s, const std::string& userId, const std::string& event, const json& payload) {
  s.hub.publishToUser(userId, event, json::array({payload}));
}

// A member-state column changed by a moderator, with its log entry when the
// value really changed.
Status setMemberFlag(app::Services& s, const Act& act, chat::Perm perm, const char* column, bool value,
                     const char* logOn, const char* logOff) {
  return s.db.transaction([&](store::Connection& c) -> Status {
    VES_TRY(auto m, requireOver(c, act, perm));
    // A column name cannot be a bound parameter, so it is joined into the SQL text; it must stay a
    // fixed literal from the callers, not input. The last condition skips a row that already has
    // the value: muting a muted member changes 0 rows, writes no log entry and still succeeds.
    int changed = c.run(std::string("UPDATE server_members SET ") + column + " = ? WHERE server_id = ? AND user_id = ? AND " +
                            column + " <> ?",
                        value, act.serverId, act.targetId, value);
    if (changed > 0) logAction(c, act, value ? logOn : logOff);
    return {};
  });
}

}  // namespace

std::optional<std::int64_t> timeoutEnd(const std::optional<std::int64_t>& durationMinutes,
                                       const std::optional<std::int64_t>& untilMs, std::int64_t nowMs) {
  // Equal means both given or neither given, and both cases are refused.
  if (durationMinutes.has_value() == untilMs.has_value()) return std::nullopt;
  std::int64_t end = 0;
  if (durationMinutes) {
    // Checked before the multiplication so that a huge number of minutes cannot overflow it. The
    // upper bound is 2419200000 / 60000 = 40320 minutes, and exactly 40320 still passes the last
    // check below.
    if (*durationMinutes < 1 || *durationMinutes > kMaxTimeoutMs / 60000) return std::nullopt;
    end = nowMs + *durationMinutes * 60000;
  } else {
    end = *untilMs;
  }
  // An end equal to nowMs is refused, an end exactly kMaxTimeoutMs ahead is accepted.
  if (end <= nowMs || end > nowMs + kMaxTimeoutMs) return std::nullopt;
  return end;
}

// Writes through the caller's connection, so the entry is committed or rolled back with the change
// it records. It checks nothing itself; call it after the permission check.
void logAction(store::Connection& c, const Act& act, const std::string& actionType) {
  c.run("INSERT INTO moderation_logs (id, server_id, action_type, actor_id, target_id, reason, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        crypto::newUuid(), act.serverId, actionType, act.actorId, act.targetId, act.reason, clock::nowMs());
}

// Lifting a ban keeps its row and fills lifted_at, so a row with NULL there is a ban in force.
bool isBanned(store::Connection& c, const std::string& serverId, const std::string& userId) {
  return c.query("SELECT 1 FROM server_bans WHERE server_id = ? AND user_id = ? AND lifted_at IS NULL", serverId, userId)
      .step();
}

Status kick(app::Services& s, const Act& act) {
  std::vector<std::string> channels;
  VES_CHECK(s.db.transaction([&](store::Connection& c) -> Status {
    VES_TRY(auto m, requireOver(c, act, chat::Perm::KickMembers));
    channels = channelIds(c, act.serverId);
    chat::removeMember(c, act.serverId, act.targetId);
    logAction(c, act, "kick");
    return {};
  }));
  // Sent to the user directly, not through the server group they are about to leave. The groups
  // are dropped before membersChanged, so that the list event goes to those who remain.
  tellUser(s, act.targetId, "ServerRemoved", {{"serverId", act.serverId}});
  dropGroups(s, act.targetId, act.serverId, channels);
  membersChanged(s, act.serverId);
  return {};
}

Status ban(app::Services& s, const Act& act) {
  std::vector<std::string> channels;
  bool wasMember = false;
  VES_CHECK(s.db.transaction([&](store::Connection& c) -> Status {
    VES_TRY(auto m, requireOver(c, act, chat::Perm::BanMembers, true));
    // This success still runs the code after the transaction: the target gets the event again, but
    // channels is empty and wasMember false, so just the server group is dropped and the members
    // get no list event.
    if (isBanned(c, act.serverId, act.targetId)) return {};  // already banned: nothing changes
    // Must be read before removeMember, after which the answer would be lost.
    wasMember = chat::isMember(c, act.serverId, act.targetId);
    channels = channelIds(c, act.serverId);
    c.run("INSERT INTO server_bans (id, server_id, user_id, reason, actor_id, created_at) VALUES (?, ?, ?, ?, ?, ?)",
          crypto::newUuid(), act.serverId, act.targetId, act.reason, act.actorId, clock::nowMs());
    chat::removeMember(c, act.serverId, act.targetId);
    logAction(c, act, "ban");
    return {};
  }));
  // The banned user's client leaves the server on this event (it is its removal notice).
  tellUser(s, act.targetId, "ServerBanStateChanged",
           {{"serverId", act.serverId}, {"userId", act.targetId}, {"isActive", true}});
  dropGroups(s, act.targetId, act.serverId, channels);
  if (wasMember) membersChanged(s, act.serverId);
  return {};
}

Status liftBan(app::Services& s, const Act& act) {
  VES_CHECK(s.db.transaction([&](store::Connection& c) -> Status {
    // Asks for the ban permission alone: no rank is compared, neither with the target nor with
    // whoever gave the ban.
    VES_TRY(auto m, chat::requireServerPerm(c, act.serverId, act.actorId, chat::Perm::BanMembers));
    // Matching on lifted_at IS NULL keeps the time of earlier liftings. Lifting twice fails with
    // not found, whereas banning twice succeeds.
    int lifted = c.run("UPDATE server_bans SET lifted_at = ? WHERE server_id = ? AND user_id = ? AND lifted_at IS NULL",
                       clock::nowMs(), act.serverId, act.targetId);
    if (lifted == 0) return ApiError::notFound("moderation.member_not_found", "This user is not banned.");
    logAction(c, act, "ban_lifted");
    return {};
  }));
  // Lifting does not bring the membership back, so the server's members get no list event.
  tellUser(s, act.targetId, "ServerBanStateChanged",
           {{"serverId", act.serverId}, {"userId", act.targetId}, {"isActive", false}});
  return {};
}

// Stores untilMs as given. The range rules live in timeoutEnd, which a caller must apply first.
// Unlike the mutes, each call is logged, even when the stored value stays the same.
Status setTimeout(app::Services& s, const Act& act, std::optional<std::int64_t> untilMs) {
  VES_CHECK(s.db.transaction([&](store::Connection& c) -> Status {
    VES_TRY(auto m, requireOver(c, act, chat::Perm::TimeoutMembers));
    c.run("UPDATE server_members SET timed_out_until = ? WHERE server_id = ? AND user_id = ?", untilMs, act.serverId,
          act.targetId);
    logAction(c, act, untilMs ? "timeout" : "timeout_cleared");
    return {};
  }));
  json payload{{"serverId", act.serverId},
               {"userId", act.targetId},
               {"timedOutUntil", untilMs ? json(clock::iso(*untilMs)) : json(nullptr)}};
  // Everybody's member list shows the timeout; the member hears it even
  // without having opened the server.
  s.hub.publishExceptUser(serverGroup(act.serverId), act.targetId, "ServerTimeoutStateChanged", json::array({payload}));
  // The group message above left the target out, so the member does not hear it twice.
  tellUser(s, act.targetId, "ServerTimeoutStateChanged", payload);
  return {};
}

Status setVoiceMute(app::Services& s, const Act& act, bool muted) {
  VES_CHECK(setMemberFlag(s, act, chat::Perm::MuteMembers, "is_muted", muted, "mute", "unmute"));
  // Both events go out even when the flag already had this value and nothing was logged.
  tellUser(s, act.targetId, "ServerMuteStateChanged", {{"serverId", act.serverId}, {"isMuted", muted}});
  membersChanged(s, act.serverId);
  return {};
}

// Works like setVoiceMute with its own column, log types and event, under the same MuteMembers
// permission.
Status setTextMute(app::Services& s, const Act& act, bool muted) {
  VES_CHECK(setMemberFlag(s, act, chat::Perm::MuteMembers, "is_text_muted", muted, "text_mute", "text_unmute"));
  tellUser(s, act.targetId, "ServerTextMuteStateChanged", {{"serverId", act.serverId}, {"isTextMuted", muted}});
  membersChanged(s, act.serverId);
  return {};
}

namespace {
// A static inside the function is built on first use, so the locator can be set during start-up
// whatever the order in which files are initialised. It starts out empty.
VoiceLocator& voiceLocator() {
  static VoiceLocator locator;
  return locator;
}
}  // namespace

// A later call replaces the earlier locator.
void setVoiceLocator(VoiceLocator locator) { voiceLocator() = std::move(locator); }

Status moveToVoiceChannel(app::Services& s, const Act& act, const std::string& channelId) {
  std::optional<std::string> from;
  VES_CHECK(s.db.transaction([&](store::Connection& c) -> Status {
    VES_TRY(auto m, chat::loadMembership(c, act.serverId, act.actorId));
    // Moving oneself needs the permission but skips requireOver, whose hierarchy check is about
    // acting on others.
    if (act.targetId == act.actorId) {
      if (!m.can(chat::Perm::MoveMembers)) return refused();
    } else {
      VES_TRY(auto over, requireOver(c, act, chat::Perm::MoveMembers));
    }
    if (!chat::isMember(c, act.serverId, act.targetId)) return chat::errors::memberNotFound();
    auto channel = chat::findChannel(c, channelId);
    // A channel of another server gets the same answer as an unknown id.
    if (!channel || channel->serverId != act.serverId)
      return ApiError::notFound("moderation.move_target_channel_not_found", "The voice channel was not found.");
    if (channel->type != "voice")
      return ApiError::badRequest("moderation.move_target_channel_invalid", "Members can only move to voice channels.");
    // Calling an empty std::function throws, so it is tested first. With no locator set, from
    // stays empty and the next check refuses the move.
    if (voiceLocator()) from = voiceLocator()(act.serverId, act.targetId);
    if (!from)
      return ApiError::badRequest("moderation.move_target_member_not_in_voice", "The member is not in a voice channel.");
    if (*from == channelId)
      return ApiError::badRequest("moderation.move_target_channel_invalid", "The member is already in that channel.");
    return {};
  }));
  // from has a value here, since the transaction fails without one. Nothing is stored or logged:
  // the move itself is left to the member's client.
  tellUser(s, act.targetId, "VoiceChannelMoveRequested",
           {{"serverId", act.serverId}, {"fromChannelId", *from}, {"toChannelId", channelId}});
  return {};
}

}  // namespace vesmoro::admin
