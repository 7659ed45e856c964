#pragma once
// Presence and profiles: who sees a user's status and profile change, the
// hub's online and offline moments, the profile summary and private notes.
#include <string>

#include "app/services.h"
#include "http/router.h"

namespace vesmoro::presence {

/// The status others see: the chosen one while a hub connection is open,
/// else offline.
std::string shownStatus(app::Services& s, const std::string& userId);

/// PresenceChanged to the user's servers, FriendPresenceChanged to friends.
void statusChanged(app::Services& s, const std::string& userId);
/// UserProfileUpdated to the user, their servers, friends and conversation peers.
void profileChanged(app::Services& s, const std::string& userId);

/// Profile summary and note routes; subscribes to the hub's online and
/// offline moments.
void registerRoutes(http::Router& router, app::Services& s);

}  // namespace vesmoro::presence
