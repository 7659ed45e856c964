/*
 * Throttles actions in two ways: a per-key sliding window that remembers event times under a
 * mutex, and a stateless slowmode calculation from the last message time. Both report waits in
 * whole seconds, rounded up so that nobody is told to retry too early.
 */
#include "chat/rate_limit.h"

namespace vesmoro::chat {

namespace {
// 2700 ms gives 3 and 2000 ms gives 2.
int ceilSeconds(std::int64_t ms) { return static_cast<int>((ms + 999) / 1000); }
}  // namespace

std::optional<int> RateLimiter::hit(const std::string& key, std::int64_t nowMs) {
  std::lock_guard lock(mu_);
  auto& q = events_[key];
  while (!q.empty() && q.front() <= nowMs - windowMs_) q.pop_front();
  if (static_cast<int>(q.size()) >= limit_) {
    // A slot opens when the oldest event leaves the window: with a limit of 2, a 10000 ms window
    // and events at 1000 and 4000, a hit at 5000 must wait 6 seconds.
    int wait = ceilSeconds(q.front() + windowMs_ - nowMs);
    return wait < 1 ? 1 : wait;
  }
  q.push_back(nowMs);
  // Keys of idle users are dropped now and then so the map does not only grow.
  if (events_.size() > 4096) {
    // The key just recorded survives the sweep, since its newest event is nowMs.
    for (auto it = events_.begin(); it != events_.end();) {
      if (it->second.empty() || it->second.back() <= nowMs - windowMs_) it = events_.erase(it);
      else ++it;
    }
  }
  return std::nullopt;
}

int slowmodeWait(int slowmodeSeconds, std::int64_t lastMs, std::int64_t nowMs) {
  if (slowmodeSeconds <= 0) return 0;
  std::int64_t readyAt = lastMs + static_cast<std::int64_t>(slowmodeSeconds) * 1000;
  if (nowMs >= readyAt) return 0;
  return ceilSeconds(readyAt - nowMs);
}

}  // namespace vesmoro::chat
