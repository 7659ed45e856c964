#pragma once
// The permission vocabulary of a server and the rules that turn roles and
// overrides into the set a member holds. Pure logic: no storage, no JSON.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesmoro::chat {

/// One bit per permission, in the order the role editor lists them.
enum class Perm : std::uint32_t {
  Administrator = 1u << 0,
  ManageServerSettings = 1u << 1,
  CreateInvites = 1u << 2,
  ManageInvites = 1u << 3,
  CreateChannels = 1u << 4,
  EditChannels = 1u << 5,
  DeleteChannels = 1u << 6,
  ManageChannelOrder = 1u << 7,
  ManageRoles = 1u << 8,
  KickMembers = 1u << 9,
  MuteMembers = 1u << 10,
  MoveMembers = 1u << 11,
  ManageMessages = 1u << 12,
  AddReactions = 1u << 13,
  ManageReactions = 1u << 14,
  ManageCustomEmoji = 1u << 15,
  UseExternalEmoji = 1u << 16,
  BanMembers = 1u << 17,
  TimeoutMembers = 1u << 18,
  ViewChannel = 1u << 19,
  SendMessages = 1u << 20,
  ReadMessageHistory = 1u << 21,
  Connect = 1u << 22,
  Speak = 1u << 23,
  Stream = 1u << 24,
};

/// A set of permissions as a bit mask; stored as an integer in the database.
using PermSet = std::uint32_t;

constexpr PermSet bit(Perm p) { return static_cast<PermSet>(p); }
constexpr PermSet kAllPerms = (1u << 25) - 1;
constexpr bool has(PermSet set, Perm p) { return (set & bit(p)) != 0; }

/// What a new server's default role grants everybody.
constexpr PermSet kDefaultEveryonePerms =
    bit(Perm::CreateInvites) | bit(Perm::AddReactions) | bit(Perm::UseExternalEmoji) |
    bit(Perm::ViewChannel) | bit(Perm::SendMessages) | bit(Perm::ReadMessageHistory) |
    bit(Perm::Connect) | bit(Perm::Speak) | bit(Perm::Stream);

/// The name of one permission, e.g. "ManageRoles".
std::string_view permName(Perm p);
/// The permission with that exact name, if any.
std::optional<Perm> permFromName(std::string_view name);
/// Names of the set in vocabulary order.
std::vector<std::string> permNames(PermSet set);
/// Parses a list of names; nullopt when any name is unknown.
std::optional<PermSet> permSetFromNames(const std::vector<std::string>& names);

enum class OverrideTarget { Everyone, Role, Member };

/// One allow/deny rule of a channel or category.
struct Override {
  OverrideTarget target = OverrideTarget::Everyone;
  std::string targetId;  // role id or user id; empty for Everyone
  PermSet allow = 0;
  PermSet deny = 0;
};

/// Everything the permission rules need to know about one member of one server.
struct MemberContext {
  bool isOwner = false;
  std::string userId;
  std::vector<std::string> roleIds;  // the member's non-default roles
  PermSet everyonePerms = 0;         // the default role's permissions
  PermSet rolePerms = 0;             // union of the member's other roles
};

/// The member's server-wide permissions: owner and Administrator hold everything.
PermSet serverPermissions(const MemberContext& m);

/// The member's permissions in a channel. Category rules apply first, then the
/// channel's own, each layer as everyone, then the member's roles, then the
/// member. A channel the member may not view grants nothing.
PermSet channelPermissions(const MemberContext& m, const std::vector<Override>& categoryRules,
                           const std::vector<Override>& channelRules);

/// The rank of a member: the highest position among their non-default roles, or 0.
int rankOf(const std::vector<int>& rolePositions);

/// Who is acting in a hierarchy check.
struct Actor {
  bool isOwner = false;
  PermSet perms = 0;  // server-wide permissions
  int rank = 0;
};

/// May the actor manage (edit, assign, delete, move) a role at that position?
bool mayManageRole(const Actor& actor, bool roleIsDefault, int rolePosition);
/// May the actor change the roles of a member (of the given rank and ownership)?
bool mayEditMemberRoles(const Actor& actor, bool targetIsSelf, bool targetIsOwner, int targetRank);
/// May the actor apply a moderation permission (kick, mute, ...) to a member?
bool mayModerate(const Actor& actor, Perm needed, bool targetIsSelf, bool targetIsOwner,
                 int targetRank);

}  // namespace vesmoro::chat
