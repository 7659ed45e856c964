/*
 * Validates complete reorder requests against what the server currently has, without touching
 * storage. Both checks prove that a submitted list is an exact match by combining membership,
 * uniqueness and equal size. The role reorder also computes new positions and then applies the
 * rank rules from the permissions code to each role that would move.
 */
#include "chat/ordering.h"

namespace vesmoro::chat {

bool isCompleteLayout(const std::set<std::string>& categoryIds,
                      const std::set<std::string>& channelIds,
                      const std::vector<LayoutItem>& categories,
                      const std::vector<LayoutItem>& channels) {
  // Every id that gets into these sets is known and new, so equal sizes at the end mean that
  // nothing was left out. Equal positions are accepted; only negative ones are refused.
  std::set<std::string> seenCategories, seenChannels;
  for (const auto& c : categories) {
    if (c.position < 0 || !categoryIds.count(c.id) || !seenCategories.insert(c.id).second)
      return false;
  }
  for (const auto& c : channels) {
    if (c.position < 0 || !channelIds.count(c.id) || !seenChannels.insert(c.id).second)
      return false;
    if (c.categoryId && !categoryIds.count(*c.categoryId)) return false;
  }
  return seenCategories.size() == categoryIds.size() && seenChannels.size() == channelIds.size();
}

ReorderResult reorderRoles(const std::vector<RoleSlot>& current,
                           const std::vector<std::string>& highestFirst, const Actor& actor) {
  ReorderResult r;
  std::map<std::string, int> old;
  for (const auto& s : current) old[s.id] = s.position;
  std::set<std::string> listed(highestFirst.begin(), highestFirst.end());
  // The first test catches duplicates, the second a wrong count. With each name also found in the
  // loop below, the list must be exactly the current set.
  if (listed.size() != highestFirst.size() || listed.size() != old.size()) {
    r.problem = ReorderProblem::Invalid;
    return r;
  }
  int n = static_cast<int>(highestFirst.size());
  for (int i = 0; i < n; ++i) {
    auto it = old.find(highestFirst[i]);
    if (it == old.end()) {
      r.problem = ReorderProblem::Invalid;
      return r;
    }
    // The first entry gets the highest number: [B, A, C] gives B=3, A=2, C=1.
    r.positions[highestFirst[i]] = n - i;
  }
  if (actor.isOwner) return r;
  for (const auto& [id, pos] : r.positions) {
    // Roles that keep their position are skipped, so an actor may send the whole list although it
    // names roles above their rank.
    if (pos == old[id]) continue;
    // A role the actor cannot manage must stay where it is, and no role may be
    // lifted to or above the actor's own rank.
    if (!mayManageRole(actor, false, old[id]) || !mayManageRole(actor, false, pos)) {
      // The computed positions stay in the result, so callers must look at problem before using
      // them.
      r.problem = ReorderProblem::Forbidden;
      return r;
    }
  }
  return r;
}

}  // namespace vesmoro::chat
