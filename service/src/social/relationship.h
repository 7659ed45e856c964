#pragma once
// How one user stands towards another, from the friendship row between them
// (if any) and the blocks in either direction. Free of storage so the rule
// can be tested on its own.
#include <optional>
#include <string>

namespace vesmoro::social {

struct FriendshipRow {
  std::string id;
  std::string requesterId;
  std::string status;  // pending, accepted, rejected
};

struct Relationship {
  std::string state;  // none, friends, incoming, outgoing, blocked, rejected
  std::optional<std::string> friendshipId;  // only for incoming and outgoing
};

/// The relationship as `me` sees it. A block in either direction hides
/// everything else; a rejection is only shown to the one who asked.
Relationship relationshipOf(const std::string& me, const std::optional<FriendshipRow>& row, bool iBlocked,
                            bool blockedMe);

}  // namespace vesmoro::social
