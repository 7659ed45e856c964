#pragma once
// JSON records of servers and their structure, with camelCase keys.
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "chat/access.h"
#include "chat/context.h"

namespace vesmoro::chat {

using nlohmann::json;

std::string isoOrNull(std::int64_t ms);
json isoOrNull(const std::optional<std::int64_t>& ms);

/// The Server record as the given member sees it.
json serverJson(Context& ctx, store::Connection& c, const Membership& m);
json channelJson(const ChannelRow& ch, PermSet effective, PermSet serverWide);
json categoryJson(store::Statement& st);  // columns: id, server_id, name, position
/// Every channel of the server the member may view, with their permissions.
json visibleChannelsJson(store::Connection& c, const Membership& m);
json categoriesJson(store::Connection& c, const std::string& serverId);
json rolesJson(store::Connection& c, const std::string& serverId);
json overridesJson(store::Connection& c, const std::string& scopeId);

/// The user's ReadState of a text channel. Own messages, deleted ones and those
/// written before the user joined (joinedAt) are never unread.
json readStateJson(store::Connection& c, const std::string& channelId, const std::string& userId,
                   std::int64_t joinedAt);

/// One ServerMember record; nullopt when the user is not a member.
std::optional<json> memberJson(Context& ctx, store::Connection& c, const std::string& serverId,
                               const std::string& userId);
/// Members ordered by join time then user id, starting after the cursor.
std::vector<json> membersJson(Context& ctx, store::Connection& c, const std::string& serverId,
                              const std::optional<std::pair<std::int64_t, std::string>>& after,
                              int limit);

}  // namespace vesmoro::chat
