#pragma once
// The little the voice calls read about conversations: their kind, name and
// members. The conversations themselves belong to the social domain.
#include <optional>
#include <string>
#include <vector>

#include "store/db.h"

namespace vesmoro::voice {

struct ConversationInfo {
  std::string id;
  bool isGroup = false;
  std::optional<std::string> name;
  std::vector<std::string> memberIds;
};

/// The conversation when it exists and the user is one of its members.
std::optional<ConversationInfo> conversationFor(store::Connection& c, const std::string& conversationId,
                                                const std::string& userId);

/// Whether either of the two users blocks the other.
bool blockedBetween(store::Connection& c, const std::string& a, const std::string& b);

}  // namespace vesmoro::voice
