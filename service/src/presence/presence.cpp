// Telling others about a user's status and profile. A user's first hub
// connection opening shows their chosen status; the last one closing shows
// offline, to the servers they are in and to their friends.
#include "presence/presence.h"

#include <chrono>
#include <map>
#include <mutex>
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

// Server groups hear of status changes in batches: when many people come
// online at once (a restart, the morning), each member of a large server gets
// one frame per batch instead of one per person.
constexpr std::chrono::milliseconds kServerBatchDelay{100};

class ServerPresence {
 public:
  void add(app::Services& s, const std::vector<std::string>& servers, const json& payload) {
    bool schedule = false;
    {
      std::lock_guard lock(mutex_);
      for (const auto& id : servers) pending_[id].push_back(json::array({payload}));
      schedule = !pending_.empty() && !scheduled_;
      scheduled_ = scheduled_ || schedule;
    }
    if (schedule) s.after(kServerBatchDelay, [this, &s] { flush(s); });
  }

 private:
  void flush(app::Services& s) {
    std::map<std::string, std::vector<json>> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(pending_);
      scheduled_ = false;
    }
    for (const auto& [id, changes] : batch) s.hub.publishAll("server:" + id, "PresenceChanged", changes);
  }

  std::mutex mutex_;
  std::map<std::string, std::vector<json>> pending_;
  bool scheduled_ = false;
};

// One batcher per running service (tests run several in one process).
ServerPresence& serverPresence(app::Services& s) {
  static std::mutex mutex;
  static std::map<app::Services*, ServerPresence> batchers;
  std::lock_guard lock(mutex);
  return batchers[&s];
}

void announceStatus(app::Services& s, const std::string& userId, const std::string& status) {
  std::vector<std::string> servers, friends;
  {
    auto c = s.db.connect();
    servers = serverIds(c, userId);
    friends = social::friendIds(c, userId);
  }
  const json payload{{"userId", userId}, {"status", status}};
  serverPresence(s).add(s, servers, payload);
  if (!friends.empty()) s.hub.publishToUsers(friends, "FriendPresenceChanged", json::array({payload}));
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
