#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesmoro::updates {

/// A semantic version ("1.2.3", "1.2.3-beta.1", build metadata ignored for ordering).
struct SemVer {
    unsigned long long major = 0;
    unsigned long long minor = 0;
    unsigned long long patch = 0;
    std::vector<std::string> prerelease;

    static std::optional<SemVer> parse(std::string_view text);
};

/// Negative, zero or positive as a is older than, equal to or newer than b (semver precedence).
int compare(const SemVer& a, const SemVer& b);

}  // namespace vesmoro::updates
