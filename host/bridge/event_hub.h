#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/catalogue.h"

namespace vesmoro::bridge {

/// The page's event subscriptions. Each listener is a page channel; emitting
/// an event sends `{event, id, payload}` on the channel of every listener of
/// that event. Lives on the main thread; other threads emit through the
/// bridge, which posts to it.
class EventHub {
 public:
  using Sink = std::function<void(long long channel, const Json& message)>;
  explicit EventHub(Sink sink) : sink_(std::move(sink)) {}

  /// Event names the page may use: letters, digits, '-', '/', ':' and '_'.
  static bool is_valid_name(std::string_view event);

  /// Returns the listener id; nullopt for an invalid event name.
  std::optional<long long> listen(const std::string& event, const std::string& target_label, long long channel);
  void unlisten(const std::string& event, long long id);
  void publish(const std::string& event, const Json& payload);
  /// Only listeners registered for any target or for `label` receive it.
  void publish_to(const std::string& label, const std::string& event, const Json& payload);
  /// A reload ends every subscription of the old page.
  void clear() { listeners_.clear(); }
  std::size_t listener_count() const { return listeners_.size(); }

 private:
  struct Listener {
    std::string event;
    std::string target_label;  // empty: any target
    long long channel;
  };
  Sink sink_;
  long long next_id_ = 1;
  std::map<long long, Listener> listeners_;
};

/// The label an event target argument names: "" for any target.
std::string target_label(const Json& target);

}  // namespace vesmoro::bridge
