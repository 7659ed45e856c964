#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesmoro::clock {

/// Milliseconds since the Unix epoch.
std::int64_t nowMs();
inline std::int64_t nowSeconds() { return nowMs() / 1000; }
/// ISO 8601 in UTC with milliseconds: 2026-01-02T03:04:05.678Z
std::string iso(std::int64_t ms);
inline std::string nowIso() { return iso(nowMs()); }
/// Parses the ISO 8601 texts clients send (Z or an offset, optional fraction).
std::optional<std::int64_t> parseIso(std::string_view text);

}  // namespace vesmoro::clock
