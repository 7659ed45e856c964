/*
 * Gives the voice calls their read-only view of conversations and blocks. Both functions run on
 * the caller's Connection, so they can take part in its transaction.
 */
#include "voice/conversations.h"

#include <algorithm>

namespace vesmoro::voice {

std::optional<ConversationInfo> conversationFor(store::Connection& c, const std::string& conversationId,
                                                const std::string& userId) {
  auto st = c.query("SELECT type, name FROM conversations WHERE id = ?", conversationId);
  if (!st.step()) return std::nullopt;
  ConversationInfo info{conversationId, st.text(0) == "group", st.optText(1), {}};
  auto members = c.query("SELECT user_id FROM conversation_members WHERE conversation_id = ?", conversationId);
  while (members.step()) info.memberIds.push_back(members.text(0));
  // Someone who is not a member gets the same empty answer as for an unknown id, so callers cannot
  // tell the two cases apart.
  if (std::find(info.memberIds.begin(), info.memberIds.end(), userId) == info.memberIds.end()) return std::nullopt;
  return info;
}

bool blockedBetween(store::Connection& c, const std::string& a, const std::string& b) {
  auto st = c.query(
      "SELECT 1 FROM user_blocks WHERE (blocker_id = ? AND blocked_id = ?) OR (blocker_id = ? AND blocked_id = ?)",
      a, b, b, a);
  return st.step();
}

}  // namespace vesmoro::voice
