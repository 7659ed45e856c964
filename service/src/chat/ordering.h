#pragma once
// Checks for the two whole-list reorders: the channel layout and the role order.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "chat/permissions.h"

namespace vesmoro::chat {

struct LayoutItem {
  std::string id;
  std::optional<std::string> categoryId;  // channels only
  int position = 0;
};

/// A layout must name every category and channel of the server exactly once,
/// put channels only into the server's own categories and use positions >= 0.
bool isCompleteLayout(const std::set<std::string>& categoryIds,
                      const std::set<std::string>& channelIds,
                      const std::vector<LayoutItem>& categories,
                      const std::vector<LayoutItem>& channels);

struct RoleSlot {
  std::string id;
  int position = 0;
};

enum class ReorderProblem { None, Invalid, Forbidden };

struct ReorderResult {
  ReorderProblem problem = ReorderProblem::None;
  std::map<std::string, int> positions;  // new position of every non-default role
};

/// Turns a highest-first list of every non-default role into positions n..1.
/// Invalid when the list is not exactly that set; Forbidden when a role the
/// actor may not manage would move, or a role would rise to the actor's rank.
ReorderResult reorderRoles(const std::vector<RoleSlot>& current,
                           const std::vector<std::string>& highestFirst, const Actor& actor);

}  // namespace vesmoro::chat
