#pragma once
// Loads who a user is in a server or channel and what they may do there.
// Every chat handler starts here, so no call runs without its check.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "chat/permissions.h"
#include "core/result.h"
#include "store/db.h"

namespace vesmoro::chat {

struct ServerRow {
  std::string id;
  std::string name;
  std::string ownerId;
  std::optional<std::string> iconKey;
  std::optional<std::string> backgroundKey;
  std::optional<std::string> vanityCode;
  std::int64_t createdAt = 0;
};

/// A member's standing in one server.
struct Membership {
  ServerRow server;
  MemberContext ctx;
  PermSet perms = 0;  // server-wide
  int rank = 0;

  bool isOwner() const { return ctx.isOwner; }
  bool can(Perm p) const { return has(perms, p); }
  Actor actor() const { return {ctx.isOwner, perms, ctx.isOwner ? 1 << 30 : rank}; }
};

struct ChannelRow {
  std::string id;
  std::string serverId;
  std::string name;
  std::string type;  // "text" or "voice"
  std::optional<std::string> topic;
  std::optional<std::string> categoryId;
  int position = 0;
  int slowmodeSeconds = 0;
};

/// A member's standing in one channel.
struct ChannelAccess {
  Membership member;
  ChannelRow channel;
  PermSet perms = 0;  // after overrides

  bool can(Perm p) const { return has(perms, p); }
};

std::optional<ServerRow> findServer(store::Connection& c, const std::string& serverId);
std::optional<ChannelRow> findChannel(store::Connection& c, const std::string& channelId);
std::vector<ChannelRow> serverChannels(store::Connection& c, const std::string& serverId);

/// 404 when the server is unknown or the user is not a member.
Result<Membership> loadMembership(store::Connection& c, const std::string& serverId,
                                  const std::string& userId);
/// Like loadMembership, then 403 unless the user holds the permission server-wide.
Result<Membership> requireServerPerm(store::Connection& c, const std::string& serverId,
                                     const std::string& userId, Perm perm);

/// The rules of every channel and category of a server, keyed by scope id.
std::map<std::string, std::vector<Override>> serverRules(store::Connection& c,
                                                         const std::string& serverId);
std::vector<Override> scopeRules(store::Connection& c, const std::string& scopeId);

PermSet channelPerms(const Membership& m, const ChannelRow& ch,
                     const std::map<std::string, std::vector<Override>>& rules);

/// 404 when the channel is unknown, the user is not a member of its server, or
/// the user may not view it: a hidden channel is indistinguishable from none.
Result<ChannelAccess> loadChannelAccess(store::Connection& c, const std::string& channelId,
                                        const std::string& userId);

/// The member's rank (highest non-default role position) in a server; 0 for none.
int memberRank(store::Connection& c, const std::string& serverId, const std::string& userId);
bool isMember(store::Connection& c, const std::string& serverId, const std::string& userId);

}  // namespace vesmoro::chat
