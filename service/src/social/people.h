#pragma once
// How the social domain reads people and the ties between them: public user
// records, friendships, blocks, and whether one may write to another.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "app/services.h"
#include "social/relationship.h"
#include "store/db.h"

namespace vesmoro::social {

/// {userId, username, displayName, avatarUrl} and, when asked, status, which
/// is offline for anyone without a live hub connection.
std::optional<nlohmann::json> userJson(app::Services& s, store::Connection& c, const std::string& id,
                                       bool withStatus);
bool userExists(store::Connection& c, const std::string& id);

std::optional<FriendshipRow> friendshipBetween(store::Connection& c, const std::string& a, const std::string& b);
bool blocks(store::Connection& c, const std::string& blocker, const std::string& blocked);
bool areFriends(store::Connection& c, const std::string& a, const std::string& b);
std::vector<std::string> friendIds(store::Connection& c, const std::string& userId);

/// Why `from` may not write to `to` directly: a block either way, or `to`
/// taking direct messages from friends only. None when they may.
std::optional<ApiError> directMessageRefusal(store::Connection& c, const std::string& from, const std::string& to);

}  // namespace vesmoro::social
