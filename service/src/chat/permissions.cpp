/*
 * Computes permission masks and answers hierarchy questions from plain values passed in by the
 * caller. Server-wide permissions are the base; channel permissions pass that base through the
 * category rules and then the channel rules. The hierarchy checks are separate from overrides and
 * compare an actor's server-wide permissions and rank with a role or member. A single table
 * translates between bits and names in both directions.
 */
#include "chat/permissions.h"

#include <algorithm>
#include <array>

namespace vesmoro::chat {
namespace {

// Pairs a bit with its spelling; a permission without an entry would be missing from every name
// conversion below.
struct Entry {
  Perm perm;
  std::string_view name;
};

// Vocabulary order: the order in which lists of names are written out.
constexpr std::array<Entry, 25> kVocabulary{{
    {Perm::Administrator, "Administrator"},
    {Perm::ManageServerSettings, "ManageServerSettings"},
    {Perm::CreateInvites, "CreateInvites"},
    {Perm::ManageInvites, "ManageInvites"},
    {Perm::CreateChannels, "CreateChannels"},
    {Perm::EditChannels, "EditChannels"},
    {Perm::DeleteChannels, "DeleteChannels"},
    {Perm::ManageChannelOrder, "ManageChannelOrder"},
    {Perm::ManageRoles, "ManageRoles"},
    {Perm::KickMembers, "KickMembers"},
    {Perm::MuteMembers, "MuteMembers"},
    {Perm::MoveMembers, "MoveMembers"},
    {Perm::ManageMessages, "ManageMessages"},
    {Perm::AddReactions, "AddReactions"},
    {Perm::ManageReactions, "ManageReactions"},
    {Perm::ManageCustomEmoji, "ManageCustomEmoji"},
    {Perm::UseExternalEmoji, "UseExternalEmoji"},
    {Perm::BanMembers, "BanMembers"},
    {Perm::TimeoutMembers, "TimeoutMembers"},
    {Perm::ViewChannel, "ViewChannel"},
    {Perm::SendMessages, "SendMessages"},
    {Perm::ReadMessageHistory, "ReadMessageHistory"},
    {Perm::Connect, "Connect"},
    {Perm::Speak, "Speak"},
    {Perm::Stream, "Stream"},
}};

// Applies one layer of rules (category or channel) in the fixed order
// everyone, roles, member, so a member rule always has the last word.
PermSet applyLayer(PermSet base, const MemberContext& m, const std::vector<Override>& rules) {
  // Role rules are collected first and applied together, so their order in the list does not
  // matter. For Everyone and for the member, the last matching rule in the list is used.
  PermSet roleAllow = 0, roleDeny = 0;
  const Override* everyone = nullptr;
  const Override* member = nullptr;
  for (const auto& r : rules) {
    switch (r.target) {
      case OverrideTarget::Everyone: everyone = &r; break;
      case OverrideTarget::Member:
        if (r.targetId == m.userId) member = &r;
        break;
      case OverrideTarget::Role:
        if (std::find(m.roleIds.begin(), m.roleIds.end(), r.targetId) != m.roleIds.end()) {
          roleAllow |= r.allow;
          roleDeny |= r.deny;
        }
        break;
    }
  }
  // Deny is cleared before allow is set, so a bit present in both ends up granted.
  if (everyone) base = (base & ~everyone->deny) | everyone->allow;
  // Any of the member's roles allowing a permission beats another role denying it.
  base = (base & ~roleDeny) | roleAllow;
  // Example: one role denies SendMessages and another allows it, so the bit is set after the
  // roles; a member rule denying it then clears it again.
  if (member) base = (base & ~member->deny) | member->allow;
  return base;
}

}  // namespace

std::string_view permName(Perm p) {
  for (const auto& e : kVocabulary)
    if (e.perm == p) return e.name;
  // A value outside the table, such as several bits combined, gives an empty view.
  return {};
}

std::optional<Perm> permFromName(std::string_view name) {
  for (const auto& e : kVocabulary)
    if (e.name == name) return e.perm;
  return std::nullopt;
}

std::vector<std::string> permNames(PermSet set) {
  std::vector<std::string> out;
  // Walking the table instead of the bits fixes the output order and ignores bits that have no
  // name.
  for (const auto& e : kVocabulary)
    if (set & bit(e.perm)) out.emplace_back(e.name);
  return out;
}

// One unknown name rejects the whole list. Repeated names do no harm, and an empty list gives an
// empty set, not nullopt.
std::optional<PermSet> permSetFromNames(const std::vector<std::string>& names) {
  PermSet set = 0;
  for (const auto& n : names) {
    auto p = permFromName(n);
    if (!p) return std::nullopt;
    set |= bit(*p);
  }
  return set;
}

PermSet serverPermissions(const MemberContext& m) {
  if (m.isOwner) return kAllPerms;
  // Roles only add permissions at server level; denying exists only in overrides.
  PermSet base = m.everyonePerms | m.rolePerms;
  if (has(base, Perm::Administrator)) return kAllPerms;
  return base;
}

PermSet channelPermissions(const MemberContext& m, const std::vector<Override>& categoryRules,
                           const std::vector<Override>& channelRules) {
  // The owner comes back with all bits, Administrator included, so the single test below covers
  // both cases.
  PermSet base = serverPermissions(m);
  // Overrides never limit the owner or an administrator.
  if (has(base, Perm::Administrator)) return kAllPerms;
  base = applyLayer(base, m, categoryRules);
  base = applyLayer(base, m, channelRules);
  // Administrator cannot be granted through an override.
  base &= ~bit(Perm::Administrator);
  // Because everything is dropped here, a caller testing SendMessages need not test ViewChannel as
  // well.
  if (!has(base, Perm::ViewChannel)) return 0;
  return base;
}

int rankOf(const std::vector<int>& rolePositions) {
  // Starting from 0 gives members without roles the lowest rank, which mayManageRole refuses.
  int rank = 0;
  for (int p : rolePositions) rank = std::max(rank, p);
  return rank;
}

bool mayManageRole(const Actor& actor, bool roleIsDefault, int rolePosition) {
  if (actor.isOwner) return true;
  if (!has(actor.perms, Perm::ManageRoles) && !has(actor.perms, Perm::Administrator)) return false;
  if (actor.rank <= 0) return false;
  // The comparison is strict: rank 5 may manage position 4 but not 5. The default role is exempt
  // from it, though the actor still needs a rank above 0.
  return roleIsDefault || rolePosition < actor.rank;
}

bool mayEditMemberRoles(const Actor& actor, bool targetIsSelf, bool targetIsOwner, int targetRank) {
  if (actor.isOwner) return true;
  if (!has(actor.perms, Perm::ManageRoles) && !has(actor.perms, Perm::Administrator)) return false;
  // Must precede the rank test, which would fail for oneself since one's rank is not below itself.
  if (targetIsSelf) return true;
  // Ownership is tested apart from rank, because an owner may hold only low roles or none.
  if (targetIsOwner) return false;
  return targetRank < actor.rank;
}

bool mayModerate(const Actor& actor, Perm needed, bool targetIsSelf, bool targetIsOwner,
                 int targetRank) {
  // Even the owner cannot moderate themselves, so this differs from the other checks, where an
  // owner always passes.
  if (actor.isOwner) return !targetIsSelf;
  if (targetIsSelf || targetIsOwner) return false;
  if (!has(actor.perms, needed) && !has(actor.perms, Perm::Administrator)) return false;
  return targetRank < actor.rank;
}

}  // namespace vesmoro::chat
