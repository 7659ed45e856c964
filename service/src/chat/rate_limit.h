#pragma once
// A sliding-window limiter kept in memory: at most `limit` events per key in
// any window of `windowMs`. Thread-safe; time is passed in so tests can drive it.
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace vesmoro::chat {

class RateLimiter {
 public:
  RateLimiter(int limit, std::int64_t windowMs) : limit_(limit), windowMs_(windowMs) {}

  /// Records an event at nowMs, or answers how many whole seconds (at least 1)
  /// to wait before the next one is allowed; a refused event is not recorded.
  std::optional<int> hit(const std::string& key, std::int64_t nowMs);

 private:
  int limit_;
  std::int64_t windowMs_;
  std::mutex mu_;
  std::unordered_map<std::string, std::deque<std::int64_t>> events_;
};

/// Seconds left until a slowmode of `slowmodeSeconds` allows the next message
/// after one sent at lastMs; 0 when it may be sent now.
int slowmodeWait(int slowmodeSeconds, std::int64_t lastMs, std::int64_t nowMs);

}  // namespace vesmoro::chat
