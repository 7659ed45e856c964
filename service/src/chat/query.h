#pragma once
// Whole numbers from the query string, checked against their range.
#include <cstdlib>
#include <optional>
#include <string>

#include "core/result.h"
#include "http/message.h"

namespace vesmoro::chat {

/// The named query value as a number from min to max; absent gives the fallback.
/// Anything else is the given refusal.
inline Result<int> queryNumber(const http::Request& req, const char* name, int fallback, int min, int max,
                               const ApiError& refusal) {
  auto raw = req.queryValue(name);
  if (!raw) return fallback;
  char* end = nullptr;
  long v = std::strtol(raw->c_str(), &end, 10);
  if (raw->empty() || *end != '\0' || v < min || v > max) return refusal;
  return static_cast<int>(v);
}

}  // namespace vesmoro::chat
