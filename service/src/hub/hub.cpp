/*
 * Keeps live peers, their groups and the callable methods behind one mutex. connect places a peer
 * in its user's own group, join and leave edit further groups, and disconnect undoes all of it;
 * groups_ and memberships_ mirror each other and must change together. Publishing resolves a group
 * to shared pointers, builds one frame and hands that same frame to each peer. invoke looks up a
 * method by name and turns its result into a completion frame. Callbacks, methods and sends run
 * with the mutex released, so they may call back into the hub.
 */
#include "hub/hub.h"

#include <iostream>
#include <stdexcept>

namespace vesmoro::hub {

using nlohmann::json;

std::string groupName(GroupKind kind, const std::string& id) {
  switch (kind) {
    case GroupKind::Server: return "server:" + id;
    case GroupKind::Channel: return "channel:" + id;
    case GroupKind::Conversation: return "conversation:" + id;
  }
  // Reached only for a value outside the three enumerators, since each of those returns above.
  return id;
}

std::string userGroup(const std::string& userId) { return "user:" + userId; }

Hub::Hub() : authoriser_([](const std::string&, GroupKind, const std::string&) { return false; }) {}

void Hub::addMethod(const std::string& name, std::size_t argumentCount, Method method) {
  std::lock_guard lock(mutex_);
  // emplace leaves an existing entry untouched, so after the throw the first registration still
  // answers.
  if (!methods_.emplace(name, Entry{argumentCount, std::move(method)}).second)
    throw std::invalid_argument("hub method registered twice: " + name);
}

void Hub::setAuthoriser(Authoriser a) {
  std::lock_guard lock(mutex_);
  authoriser_ = std::move(a);
}

bool Hub::authorise(const std::string& userId, GroupKind kind, const std::string& id) const {
  Authoriser a;
  {
    std::lock_guard lock(mutex_);
    // Copied so that the check runs unlocked: mutex_ is not recursive, and an authoriser calling
    // back into the hub would deadlock.
    a = authoriser_;
  }
  // An empty function counts as a refusal; calling it would throw.
  return a && a(userId, kind, id);
}

void Hub::onUserOnline(UserCallback cb) {
  std::lock_guard lock(mutex_);
  online_.push_back(std::move(cb));
}

void Hub::onUserOffline(UserCallback cb) {
  std::lock_guard lock(mutex_);
  offline_.push_back(std::move(cb));
}

void Hub::connect(const std::shared_ptr<Peer>& peer) {
  std::vector<UserCallback> cbs;
  const auto& user = peer->userId();
  {
    std::lock_guard lock(mutex_);
    const auto group = userGroup(user);
    // Groups hold weak pointers under raw addresses and do not keep a peer alive. Its owner must
    // therefore call disconnect before destroying it, or a later peer at the same address would
    // inherit the old memberships.
    groups_[group][peer.get()] = peer;
    memberships_[peer.get()].insert(group);
    // Observers are copied only on the step from 0 to 1; a second connection makes the count 2 and
    // notifies nobody. Call connect once per peer, because disconnect counts down once.
    if (++userConnections_[user] == 1) cbs = online_;
  }
  for (const auto& cb : cbs) cb(user);
}

void Hub::disconnect(Peer* peer) {
  std::vector<UserCallback> cbs;
  const std::string user = peer->userId();
  {
    std::lock_guard lock(mutex_);
    auto it = memberships_.find(peer);
    // A repeated disconnect ends here, which keeps the user's count from dropping twice.
    if (it == memberships_.end()) return;
    for (const auto& g : it->second) {
      auto git = groups_.find(g);
      if (git == groups_.end()) continue;
      git->second.erase(peer);
      if (git->second.empty()) groups_.erase(git);
    }
    memberships_.erase(it);
    auto count = userConnections_.find(user);
    // With two connections the first disconnect leaves 1 and stays silent; the second reaches 0,
    // and erasing the entry is what makes isOnline false.
    if (count != userConnections_.end() && --count->second <= 0) {
      userConnections_.erase(count);
      cbs = offline_;
    }
  }
  for (const auto& cb : cbs) cb(user);
}

void Hub::join(Peer& peer, const std::string& group) {
  std::lock_guard lock(mutex_);
  auto it = memberships_.find(&peer);
  if (it == memberships_.end()) return;  // already disconnected
  // The weak pointer is filled from the user group entry made at connect.
  auto& userEntry = groups_[userGroup(peer.userId())][&peer];
  // Adding a new group may rehash groups_, but unordered_map keeps references to its elements
  // valid, so userEntry still holds. Joining again overwrites the same entry.
  groups_[group][&peer] = userEntry;
  it->second.insert(group);
}

void Hub::leave(Peer& peer, const std::string& group) {
  std::lock_guard lock(mutex_);
  auto it = memberships_.find(&peer);
  // The user's own group cannot be left: join copies its weak pointer from there, and
  // publishToUser and closeUser find the peer through it.
  if (it == memberships_.end() || group == userGroup(peer.userId())) return;
  it->second.erase(group);
  auto git = groups_.find(group);
  if (git == groups_.end()) return;
  git->second.erase(&peer);
  if (git->second.empty()) groups_.erase(git);
}

void Hub::removeUserFromGroup(const std::string& userId, const std::string& group) {
  // members has released the lock by the time leave takes it again for each peer. A peer that
  // disconnected in between is simply skipped by leave.
  for (const auto& peer : members(userGroup(userId), {})) leave(*peer, group);
}

std::vector<std::shared_ptr<Peer>> Hub::members(const std::string& group, const std::string& exceptUserId) const {
  std::vector<std::shared_ptr<Peer>> out;
  std::lock_guard lock(mutex_);
  collect(group, exceptUserId, out);
  return out;
}

// Call with the lock held.
void Hub::collect(const std::string& group, const std::string& exceptUserId,
                  std::vector<std::shared_ptr<Peer>>& out) const {
  auto it = groups_.find(group);
  if (it == groups_.end()) return;
  // Grows from the current size because publishToUsers collects several groups into one vector.
  out.reserve(out.size() + it->second.size());
  for (const auto& [raw, weak] : it->second) {
    // lock() yields null for a peer already destroyed but not yet disconnected. An empty
    // exceptUserId excludes nobody.
    if (auto p = weak.lock(); p && (exceptUserId.empty() || p->userId() != exceptUserId)) out.push_back(std::move(p));
  }
}

void Hub::publish(const std::string& group, const std::string& target, const json& arguments) {
  publishExceptUser(group, {}, target, arguments);
}

void Hub::publishToUser(const std::string& userId, const std::string& target, const json& arguments) {
  publish(userGroup(userId), target, arguments);
}

void Hub::publishToUsers(const std::vector<std::string>& userIds, const std::string& target, const json& arguments) {
  std::vector<std::shared_ptr<Peer>> peers;
  {
    std::lock_guard lock(mutex_);
    std::string group = "user:";
    for (const auto& id : userIds) {
      // Cuts back to the five characters of "user:", so the key must keep matching userGroup. An
      // id listed twice collects its peers twice, and they get the event twice.
      group.resize(5);
      group += id;
      collect(group, {}, peers);
    }
  }
  if (peers.empty()) return;
  auto frame = std::make_shared<const std::string>(invocationFrame(target, arguments));
  for (const auto& p : peers) p->send(frame);
}

void Hub::publishAll(const std::string& group, const std::string& target, const std::vector<json>& argumentLists) {
  const auto peers = members(group, {});
  if (peers.empty() || argumentLists.empty()) return;
  std::string text;
  // Each frame ends with its own separator, so three argument lists become one send holding three
  // records.
  for (const auto& arguments : argumentLists) text += invocationFrame(target, arguments);
  auto frame = std::make_shared<const std::string>(std::move(text));
  for (const auto& p : peers) p->send(frame);
}

void Hub::publishExceptUser(const std::string& group, const std::string& exceptUserId, const std::string& target,
                            const json& arguments) {
  const auto peers = members(group, exceptUserId);
  if (peers.empty()) return;
  auto frame = std::make_shared<const std::string>(invocationFrame(target, arguments));
  for (const auto& p : peers) p->send(frame);
}

void Hub::closeUser(const std::string& userId, const std::string& reason) {
  for (const auto& p : members(userGroup(userId), {})) p->close(reason);
}

void Hub::closeSessions(const std::string& userId, const std::function<bool(const std::string& sessionId)>& ends,
                        const std::string& reason) {
  // The predicate runs unlocked and must cope with an empty session id, which a peer reports when
  // its session is unknown.
  for (const auto& p : members(userGroup(userId), {}))
    if (ends(p->sessionId())) p->close(reason);
}

std::string Hub::invoke(const std::shared_ptr<Peer>& peer, const Invocation& inv) {
  // Without an invocation id even errors produce an empty string. A null result becomes a
  // completion with no result field.
  auto reply = [&](const Result<json>& r) -> std::string {
    if (!inv.invocationId) return {};
    if (!r) return completionErrorFrame(*inv.invocationId, r.error().message);
    return r->is_null() ? completionFrame(*inv.invocationId, nullptr) : completionFrame(*inv.invocationId, &*r);
  };
  if (inv.streaming) return reply(ApiError::badRequest("hub.streaming_unsupported", "Streaming is not supported."));
  Entry entry;
  {
    std::lock_guard lock(mutex_);
    auto it = methods_.find(inv.target);
    if (it == methods_.end())
      return reply(ApiError::notFound("hub.method_unknown", "Unknown hub method '" + inv.target + "'."));
    // Copied out so that the method runs unlocked and can itself join, leave or publish.
    entry = it->second;
  }
  if (inv.arguments.size() != entry.argumentCount)
    return reply(ApiError::badRequest("hub.arguments_invalid",
                                      "Method '" + inv.target + "' takes " + std::to_string(entry.argumentCount) +
                                          " argument(s)."));
  CallContext ctx{*this, peer, peer->userId()};
  try {
    return reply(entry.method(ctx, inv.arguments));
  } catch (const json::exception&) {
    // This handler has to precede the general one, as json::exception derives from std::exception.
    // A JSON error from anywhere in the method is reported as a bad argument.
    return reply(ApiError::badRequest("hub.arguments_invalid", "An argument has the wrong type."));
  } catch (const std::exception& e) {
    // The detail goes to the log; the caller sees only a generic text.
    std::cerr << "[hub] " << inv.target << " failed: " << e.what() << std::endl;
    return reply(ApiError{500, "hub.failed", "The method failed."});
  }
}

bool Hub::isOnline(const std::string& userId) const {
  std::lock_guard lock(mutex_);
  return userConnections_.count(userId) > 0;
}

std::size_t Hub::connectionCount() const {
  std::lock_guard lock(mutex_);
  return memberships_.size();
}

bool Hub::isMember(Peer& peer, const std::string& group) const {
  std::lock_guard lock(mutex_);
  auto it = memberships_.find(&peer);
  return it != memberships_.end() && it->second.count(group) > 0;
}

}  // namespace vesmoro::hub
