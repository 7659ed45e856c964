/*
 * Checks how one friendship row and two block flags become the state that "me" sees. Each table
 * entry is run through relationshipOf, comparing the state and whether a friendship id comes with
 * it.
 */
#include <gtest/gtest.h>

#include "social/relationship.h"

using vesmoro::social::FriendshipRow;
using vesmoro::social::relationshipOf;

TEST(SocialRelationship, StateFollowsTheRowTheSideAndBlocks) {
  struct Case {
    std::optional<FriendshipRow> row;
    bool iBlocked, blockedMe;
    const char* state;
    bool hasFriendshipId;
  };
  // A block in either direction overrides the row. A pending or rejected row reads differently per
  // side: after a rejection, "me" sees "rejected" only when the row names "me".
  const Case cases[] = {
      {std::nullopt, false, false, "none", false},
      {FriendshipRow{"f", "me", "pending"}, false, false, "outgoing", true},
      {FriendshipRow{"f", "them", "pending"}, false, false, "incoming", true},
      {FriendshipRow{"f", "them", "accepted"}, false, false, "friends", false},
      {FriendshipRow{"f", "me", "rejected"}, false, false, "rejected", false},
      {FriendshipRow{"f", "them", "rejected"}, false, false, "none", false},
      {FriendshipRow{"f", "them", "accepted"}, true, false, "blocked", false},
      {FriendshipRow{"f", "me", "pending"}, false, true, "blocked", false},
      {std::nullopt, false, true, "blocked", false},
  };
  for (const auto& c : cases) {
    auto r = relationshipOf("me", c.row, c.iBlocked, c.blockedMe);
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(r.friendshipId.has_value(), c.hasFriendshipId) << c.state;
    if (c.hasFriendshipId) EXPECT_EQ(*r.friendshipId, "f");
  }
}
