/*
 * Keeps the page's subscriptions in a map keyed by listener id and turns an event into one sink
 * call per matching listener. Publishing works in two passes, first collecting ids and channels
 * and then sending, so the map is not being walked while the sink runs.
 */
#include "bridge/event_hub.h"

#include <vector>

namespace vesmoro::bridge {

bool EventHub::is_valid_name(std::string_view event) {
  if (event.empty()) return false;
  for (char c : event) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::optional<long long> EventHub::listen(const std::string& event, const std::string& label, long long channel) {
  if (!is_valid_name(event)) return std::nullopt;
  // clear() leaves this counter alone, so an id held by an old page never matches a listener of
  // the next one.
  long long id = next_id_++;
  listeners_.emplace(id, Listener{event, label, channel});
  return id;
}

void EventHub::unlisten(const std::string& event, long long id) {
  auto it = listeners_.find(id);
  // Both id and event must match; an unknown id or a mismatched pair is ignored.
  if (it != listeners_.end() && it->second.event == event) listeners_.erase(it);
}

void EventHub::publish(const std::string& event, const Json& payload) {
  // Copy first: a handler's reaction may add or remove listeners.
  std::vector<std::pair<long long, long long>> targets;
  for (const auto& [id, l] : listeners_) {
    if (l.event == event) targets.emplace_back(id, l.channel);
  }
  for (const auto& [id, channel] : targets) sink_(channel, Json{{"event", event}, {"id", id}, {"payload", payload}});
}

void EventHub::publish_to(const std::string& label, const std::string& event, const Json& payload) {
  std::vector<std::pair<long long, long long>> targets;
  for (const auto& [id, l] : listeners_) {
    // An event for "main" reaches listeners labelled "main" and those with an empty label;
    // publish() ignores labels altogether.
    if (l.event == event && (l.target_label.empty() || l.target_label == label)) targets.emplace_back(id, l.channel);
  }
  for (const auto& [id, channel] : targets) sink_(channel, Json{{"event", event}, {"id", id}, {"payload", payload}});
}

std::string target_label(const Json& target) {
  if (target.is_string()) return target.get<std::string>();
  if (target.is_object()) {
    auto kind = target.value("kind", std::string("Any"));
    // The kind wins over a label: {"kind":"Any","label":"main"} still gives "".
    if (kind == "Any") return {};
    if (target.contains("label") && target["label"].is_string()) return target["label"].get<std::string>();
  }
  return {};
}

}  // namespace vesmoro::bridge
