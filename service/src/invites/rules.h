#pragma once
// The pure rules of invites: when one may be used, and how codes look.
#include <cstdint>
#include <optional>
#include <string>

namespace vesmoro::invites {

enum class Usability { Usable, Expired, UsedUp };

/// Expired when its end is at or before now; used up when a limit exists and is reached.
Usability usability(const std::optional<std::int64_t>& expiresAt, const std::optional<std::int64_t>& maxUses,
                    std::int64_t useCount, std::int64_t nowMs);

/// Lifetime of a new invite in hours: nullopt for unlimited, else 1-168.
/// `ok` is false for any other combination of the two fields.
struct Lifetime {
  bool ok = false;
  std::optional<int> hours;
};
Lifetime lifetime(const std::optional<std::int64_t>& expiresInHours, const std::optional<bool>& isUnlimited);

/// A fresh random code of 10 letters and digits.
std::string newCode();

/// Text a user pasted or a deep link carried, as a code: trimmed, without
/// leading slashes; empty when nothing usable is left.
std::string normaliseCode(const std::string& raw);

}  // namespace vesmoro::invites
