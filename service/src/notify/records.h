#pragma once
// The notification records and counts as the client reads them.
#include <nlohmann/json.hpp>

#include <string>

#include "app/services.h"
#include "store/db.h"

namespace vesmoro::notify {

/// The newest notifications of a user, newest first.
nlohmann::json notificationList(app::Services& s, store::Connection& c, const std::string& userId, int limit);
std::int64_t unreadCount(store::Connection& c, const std::string& userId);
/// Unread mentions per channel: a list of {channelId, count}.
nlohmann::json channelTagCounts(store::Connection& c, const std::string& userId);

/// Subscribes to new channel messages and reactions: mentions, replies and
/// reactions become drafts.
void observeChannelMessages(app::Services& s);

}  // namespace vesmoro::notify
