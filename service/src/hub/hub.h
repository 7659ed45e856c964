#pragma once
// Hub state: connections, groups and the method table. Broadcasting copies
// the group's weak pointers under the lock and sends after releasing it, so a
// slow or closing connection never holds up the others.
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "hub/protocol.h"

namespace vesmoro::hub {

enum class GroupKind { Server, Channel, Conversation };

/// Group names: server:<id>, channel:<id>, conversation:<id>, user:<id>.
std::string groupName(GroupKind kind, const std::string& id);
std::string userGroup(const std::string& userId);

/// One live hub connection as the hub sees it.
class Peer {
 public:
  virtual ~Peer() = default;
  virtual const std::string& userId() const = 0;
  /// The sign-in session whose token opened the connection; empty when unknown.
  virtual const std::string& sessionId() const {
    static const std::string none;
    return none;
  }
  /// Queues a complete frame (record separator included); never blocks.
  virtual void send(std::shared_ptr<const std::string> frame) = 0;
  /// Sends a close message with the reason and ends the connection.
  virtual void close(const std::string& reason) = 0;
};

class Hub;

struct CallContext {
  Hub& hub;
  const std::shared_ptr<Peer>& peer;
  const std::string& userId;
};

/// A hub method: gets the argument array (its length already checked) and
/// returns the completion's result, or an ApiError whose message the caller
/// receives as the completion's error text.
using Method = std::function<Result<nlohmann::json>(CallContext&, const nlohmann::json& arguments)>;
/// Decides whether a user may join a group; the chat domain installs it.
using Authoriser = std::function<bool(const std::string& userId, GroupKind kind, const std::string& id)>;
using UserCallback = std::function<void(const std::string& userId)>;

class Hub {
 public:
  Hub();

  /// Registers a method with its exact argument count; throws on duplicates.
  void addMethod(const std::string& name, std::size_t argumentCount, Method method);
  /// Until the domain installs one, every join is refused.
  void setAuthoriser(Authoriser authoriser);
  bool authorise(const std::string& userId, GroupKind kind, const std::string& id) const;
  /// Observers of a user's first connection opening and last one closing;
  /// every domain that cares (presence, voice) adds its own. They run on the
  /// connection's thread, outside the hub's lock.
  void onUserOnline(UserCallback cb);
  void onUserOffline(UserCallback cb);

  void connect(const std::shared_ptr<Peer>& peer);
  void disconnect(Peer* peer);

  void join(Peer& peer, const std::string& group);
  void leave(Peer& peer, const std::string& group);
  /// Takes every connection of the user out of a group (kicked, banned, left).
  void removeUserFromGroup(const std::string& userId, const std::string& group);

  /// Sends the event `target` with the given argument list to a group.
  void publish(const std::string& group, const std::string& target, const nlohmann::json& arguments);
  /// Convenience: publishTo(group, "NewMessage", message) with one or more arguments.
  template <class... A>
  void emit(const std::string& group, const std::string& target, A&&... args) {
    auto list = nlohmann::json::array();
    (list.push_back(nlohmann::json(std::forward<A>(args))), ...);
    publish(group, target, list);
  }
  void publishToUser(const std::string& userId, const std::string& target, const nlohmann::json& arguments);
  /// Sends one event to every connection of each of the users; the frame is
  /// made once, and users without a connection cost a lookup.
  void publishToUsers(const std::vector<std::string>& userIds, const std::string& target,
                      const nlohmann::json& arguments);
  /// Sends several events of one target to a group in a single frame, in order.
  void publishAll(const std::string& group, const std::string& target, const std::vector<nlohmann::json>& argumentLists);
  /// As publish, but not to the connections of one user (typing echoes).
  void publishExceptUser(const std::string& group, const std::string& exceptUserId, const std::string& target,
                         const nlohmann::json& arguments);
  /// Closes every connection of a user (platform ban, account removal).
  void closeUser(const std::string& userId, const std::string& reason);
  /// Closes the user's connections whose session `ends` picks (revoked sessions).
  void closeSessions(const std::string& userId, const std::function<bool(const std::string& sessionId)>& ends,
                     const std::string& reason);

  /// Runs an invocation; returns the completion frame to send, or an empty
  /// string when the caller asked for none.
  std::string invoke(const std::shared_ptr<Peer>& peer, const Invocation& invocation);

  bool isOnline(const std::string& userId) const;
  std::size_t connectionCount() const;
  bool isMember(Peer& peer, const std::string& group) const;

 private:
  struct Entry {
    std::size_t argumentCount;
    Method method;
  };
  std::vector<std::shared_ptr<Peer>> members(const std::string& group, const std::string& exceptUserId) const;
  void collect(const std::string& group, const std::string& exceptUserId, std::vector<std::shared_ptr<Peer>>& out) const;

  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::unordered_map<Peer*, std::weak_ptr<Peer>>> groups_;
  std::unordered_map<Peer*, std::set<std::string>> memberships_;
  std::unordered_map<std::string, int> userConnections_;
  std::map<std::string, Entry> methods_;
  Authoriser authoriser_;
  std::vector<UserCallback> online_, offline_;
};

/// The methods every client calls (JoinServer ... Ping). `describeUser`
/// gives userId, username and displayName for typing events.
using UserDescriber = std::function<std::optional<nlohmann::json>(const std::string& userId)>;
void registerBuiltinMethods(Hub& hub, UserDescriber describeUser);

}  // namespace vesmoro::hub
