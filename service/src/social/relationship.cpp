#include "social/relationship.h"

namespace vesmoro::social {

Relationship relationshipOf(const std::string& me, const std::optional<FriendshipRow>& row, bool iBlocked,
                            bool blockedMe) {
  if (iBlocked || blockedMe) return {"blocked", std::nullopt};
  if (!row) return {"none", std::nullopt};
  const bool mine = row->requesterId == me;
  if (row->status == "accepted") return {"friends", std::nullopt};
  if (row->status == "pending") return {mine ? "outgoing" : "incoming", row->id};
  // The one who turned a request down can still ask the other way.
  if (row->status == "rejected" && mine) return {"rejected", std::nullopt};
  return {"none", std::nullopt};
}

}  // namespace vesmoro::social
