// Telling others about a user's status and profile. A user's first hub
// connection opening shows their chosen status; the last one closing shows
// offline, to the servers they are in and to their friends.
#include "presence/presence.h"

#include <set>

#include "auth/accounts.h"
#include "social/conversations.h"
#include "social/people.h"

namespace vesmoro::presence {

using nlohmann::json;

namespace {

std::vector<std::string> serverIds(store::Connection& c, const std::string& userId) {
  auto st = c.query("SELECT server_id FROM server_members WHERE user_id = ?", userId);
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.text(0));
  return out;
}

void announceStatus(app::Services& s, const std::string& userId, const std::string& status) {
  std::vector<std::string> servers, friends;
  {
    auto c = s.db.connect();
    servers = serverIds(c, userId);
    friends = social::friendIds(c, userId);
  }
  const json payload{{"userId", userId}, {"status", status}};
  for (const auto& id : servers) s.hub.emit("server:" + id, "PresenceChanged", payload);
  for (const auto& id : friends) s.hub.publishToUser(id, "FriendPresenceChanged", json::array({payload}));
}

}  // namespace

std::string shownStatus(app::Services& s, const std::string& userId) {
  if (!s.hub.isOnline(userId)) return "offline";
  auto user = s.accounts.findById(userId);
  return user ? user->status : "offline";
}

void statusChanged(app::Services& s, const std::string& userId) { announceStatus(s, userId, shownStatus(s, userId)); }

void profileChanged(app::Services& s, const std::string& userId) {
  auto user = s.accounts.findById(userId);
  if (!user) return;
  std::vector<std::string> servers;
  std::set<std::string> people{userId};
  {
    auto c = s.db.connect();
    servers = serverIds(c, userId);
    for (const auto& id : social::friendIds(c, userId)) people.insert(id);
    for (const auto& id : social::conversationPeers(c, userId)) people.insert(id);
  }
  auto avatar = s.accounts.avatarUrl(*user);
  const json payload{{"userId", userId},
                     {"username", user->username},
                     {"displayName", user->displayName},
                     {"avatarUrl", avatar ? json(*avatar) : json(nullptr)}};
  for (const auto& id : servers) s.hub.emit("server:" + id, "UserProfileUpdated", payload);
  for (const auto& id : people) s.hub.publishToUser(id, "UserProfileUpdated", json::array({payload}));
}

void registerProfileRoutes(http::Router& router, app::Services& s);

void registerRoutes(http::Router& router, app::Services& s) {
  s.hub.onUserOnline([&s](const std::string& userId) { statusChanged(s, userId); });
  // The stored choice stays; only what others see becomes offline.
  s.hub.onUserOffline([&s](const std::string& userId) { announceStatus(s, userId, "offline"); });
  registerProfileRoutes(router, s);
}

}  // namespace vesmoro::presence
