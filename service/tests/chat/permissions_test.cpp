/*
 * Checks how permissions are worked out for a server and for a channel, and how rank limits what
 * one member may do to another. Channel rights start from the server rights and then pass through
 * the category's rules and the channel's rules. The table of channel cases runs through one
 * parameterised test, while the rank rules are checked call by call with actors made of an owner
 * flag, a permission set and a rank.
 */
#include "chat/permissions.h"

#include <gtest/gtest.h>

using namespace vesmoro::chat;

namespace {

const std::string kMod = "11111111-1111-1111-1111-111111111111";
const std::string kMuted = "22222222-2222-2222-2222-222222222222";
const std::string kUser = "33333333-3333-3333-3333-333333333333";

// Each context is for kUser with the default rights of everyone. The role ids only decide which
// overrides apply; what those roles grant is passed separately in rolePerms, so a test has to set
// both.
MemberContext member(std::vector<std::string> roles, PermSet rolePerms, bool owner = false) {
  return {owner, kUser, std::move(roles), kDefaultEveryonePerms, rolePerms};
}

// Allow comes before deny. Both have the same type, so swapping them would compile and turn the
// rule round.
Override rule(OverrideTarget t, std::string id, PermSet allow, PermSet deny) {
  return {t, std::move(id), allow, deny};
}

constexpr PermSet kSend = bit(Perm::SendMessages);
constexpr PermSet kView = bit(Perm::ViewChannel);
constexpr PermSet kReact = bit(Perm::AddReactions);

}  // namespace

TEST(PermissionNames, RoundTripInVocabularyOrder) {
  // The names go in out of order and must come back in the fixed order.
  auto set = permSetFromNames({"Stream", "Administrator", "ManageRoles"});
  ASSERT_TRUE(set);
  EXPECT_EQ(permNames(*set), (std::vector<std::string>{"Administrator", "ManageRoles", "Stream"}));
  // Names are case-sensitive, and one unknown name refuses the whole list.
  EXPECT_FALSE(permSetFromNames({"ViewChannel", "viewchannel"}));
  // A new permission changes this count, so the number has to be updated with it.
  EXPECT_EQ(permNames(kAllPerms).size(), 25u);
}

TEST(ServerPermissions, OwnerAndAdministratorHoldEverything) {
  EXPECT_EQ(serverPermissions(member({}, 0, true)), kAllPerms);
  EXPECT_EQ(serverPermissions(member({kMod}, bit(Perm::Administrator))), kAllPerms);
  // Without ownership or Administrator the result is the union of the everyone rights and the role
  // rights.
  EXPECT_EQ(serverPermissions(member({kMod}, bit(Perm::KickMembers))),
            kDefaultEveryonePerms | bit(Perm::KickMembers));
}

struct ChannelCase {
  const char* name;
  MemberContext who;
  std::vector<Override> category;
  std::vector<Override> channel;
  // Only the bits named in mustHave and mustLack are checked. A 0 checks nothing on that side.
  PermSet mustHave;
  PermSet mustLack;
};

class ChannelPermissions : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelPermissions, Table) {
  const auto& c = GetParam();
  PermSet got = channelPermissions(c.who, c.category, c.channel);
  // Masking with mustHave leaves just the wanted bits, so one missing bit fails the case while
  // extra rights do not. The case name is printed because all rows share this body.
  EXPECT_EQ(got & c.mustHave, c.mustHave) << c.name;
  EXPECT_EQ(got & c.mustLack, 0u) << c.name;
}

// Within a layer, rules for everyone come first, then roles, then the member, and a role that
// allows beats one that denies. The channel layer comes after the category: send is held by
// default, removed by the category and given back by the channel. Losing ViewChannel removes the
// other rights too, so the hidden channel lacks send although the same rule allows it. Owners and
// administrators skip all of this.
INSTANTIATE_TEST_SUITE_P(
    Overrides, ChannelPermissions,
    ::testing::Values(
        ChannelCase{"no rules: defaults", member({}, 0), {}, {}, kView | kSend, bit(Perm::ManageMessages)},
        ChannelCase{"category denies everyone send",
                    member({}, 0), {rule(OverrideTarget::Everyone, "", 0, kSend)}, {}, kView, kSend},
        ChannelCase{"channel re-allows what the category denied",
                    member({}, 0), {rule(OverrideTarget::Everyone, "", 0, kSend)},
                    {rule(OverrideTarget::Everyone, "", kSend, 0)}, kSend, 0},
        ChannelCase{"channel denies what the category allowed",
                    member({kMod}, 0), {rule(OverrideTarget::Role, kMod, kSend, 0)},
                    {rule(OverrideTarget::Role, kMod, 0, kSend)}, kView, kSend},
        ChannelCase{"role allow beats everyone deny in the same layer",
                    member({kMod}, 0),
                    {},
                    {rule(OverrideTarget::Everyone, "", 0, kSend), rule(OverrideTarget::Role, kMod, kSend, 0)},
                    kSend, 0},
        ChannelCase{"one role allowing beats another role denying",
                    member({kMod, kMuted}, 0),
                    {},
                    {rule(OverrideTarget::Role, kMuted, 0, kReact), rule(OverrideTarget::Role, kMod, kReact, 0)},
                    kReact, 0},
        ChannelCase{"member rule has the last word",
                    member({kMod}, 0),
                    {},
                    {rule(OverrideTarget::Role, kMod, kSend, 0), rule(OverrideTarget::Member, kUser, 0, kSend)},
                    kView, kSend},
        ChannelCase{"rules for roles the member lacks do nothing",
                    member({}, 0), {}, {rule(OverrideTarget::Role, kMod, bit(Perm::ManageMessages), kSend)},
                    kSend, bit(Perm::ManageMessages)},
        ChannelCase{"rules for another member do nothing",
                    member({}, 0), {}, {rule(OverrideTarget::Member, kMod, 0, kSend)}, kSend, 0},
        ChannelCase{"hidden channel grants nothing at all",
                    member({}, 0), {rule(OverrideTarget::Everyone, "", kSend, kView)}, {}, 0, kSend | kReact},
        ChannelCase{"override cannot grant Administrator",
                    member({}, 0), {}, {rule(OverrideTarget::Everyone, "", bit(Perm::Administrator), 0)},
                    kView, bit(Perm::Administrator) | bit(Perm::ManageRoles)},
        ChannelCase{"administrator ignores denies",
                    member({kMod}, bit(Perm::Administrator)), {rule(OverrideTarget::Everyone, "", 0, kView)},
                    {rule(OverrideTarget::Role, kMod, 0, kSend)}, kView | kSend | bit(Perm::Administrator), 0},
        ChannelCase{"owner ignores a member deny",
                    member({}, 0, true), {}, {rule(OverrideTarget::Member, kUser, 0, kView | kSend)},
                    kView | kSend, 0}));

// A role can be managed only from a strictly higher rank, and only with ManageRoles.
TEST(RoleHierarchy, ManageRoleByRank) {
  Actor five{false, bit(Perm::ManageRoles), 5};
  EXPECT_TRUE(mayManageRole(five, false, 4));
  EXPECT_TRUE(mayManageRole(five, false, 0));
  EXPECT_FALSE(mayManageRole(five, false, 5));
  EXPECT_TRUE(mayManageRole(five, true, 0));
  Actor noRole{false, bit(Perm::ManageRoles), 0};
  // Rank 0 is not enough even with the permission, whichever way the flag is set.
  EXPECT_FALSE(mayManageRole(noRole, true, 0));
  EXPECT_FALSE(mayManageRole(noRole, false, 0));
  // Rank 9 does not make up for the missing ManageRoles.
  Actor noPerm{false, kDefaultEveryonePerms, 9};
  EXPECT_FALSE(mayManageRole(noPerm, false, 1));
  // An owner needs neither the permission nor a higher rank.
  EXPECT_TRUE(mayManageRole(Actor{true, 0, 0}, false, 99));
}

TEST(RoleHierarchy, MemberRolesAndModeration) {
  Actor mod{false, bit(Perm::ManageRoles) | bit(Perm::KickMembers), 3};
  // Equal rank is accepted here because the target is the actor; the same rank on another member
  // is refused below.
  EXPECT_TRUE(mayEditMemberRoles(mod, true, false, 3));   // own roles
  EXPECT_FALSE(mayEditMemberRoles(mod, false, true, 0));  // the owner
  EXPECT_TRUE(mayEditMemberRoles(mod, false, false, 2));
  EXPECT_FALSE(mayEditMemberRoles(mod, false, false, 3));

  EXPECT_FALSE(mayModerate(mod, Perm::KickMembers, true, false, 0));  // never themself
  EXPECT_TRUE(mayModerate(mod, Perm::KickMembers, false, false, 2));
  EXPECT_FALSE(mayModerate(mod, Perm::KickMembers, false, false, 3));
  // The rank would do, but this actor holds KickMembers and not BanMembers.
  EXPECT_FALSE(mayModerate(mod, Perm::BanMembers, false, false, 0));
  // The owner cannot be moderated, even though the rank given is 0.
  EXPECT_FALSE(mayModerate(mod, Perm::KickMembers, false, true, 0));
  Actor owner{true, kAllPerms, 0};
  // An owner outranks everybody, here with rank 0 against 100, but still cannot act on themself.
  EXPECT_TRUE(mayModerate(owner, Perm::BanMembers, false, false, 100));
  EXPECT_FALSE(mayModerate(owner, Perm::BanMembers, true, true, 0));
}
