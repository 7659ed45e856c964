#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesmoro::updates {

/// Renders an RFC 3339 date-time as the bridge shows release dates:
/// "2025-03-07T09:05:00Z" -> "2025-03-07 9:05:00.0 +00:00:00" (wall time kept in its own offset).
/// Returns nullopt for text that is not a valid RFC 3339 date-time.
std::optional<std::string> renderPubDate(std::string_view rfc3339);

}  // namespace vesmoro::updates
