#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesmoro::updates {

/// One release as the manifest offers it for this platform.
struct Release {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pubDate;  // raw RFC 3339 text from the manifest
    std::string url;
    std::string signature;  // base64 of the minisign signature file
};

/// The platform key of this build in the manifest's `platforms` object ("linux-x86_64").
std::string currentPlatformTarget();

/// Reads a release manifest: `version`, optional `notes` and `pub_date`, and `url` + `signature`
/// either under `platforms[target]` or at the top level. Nullopt when unreadable or without an
/// entry for the target.
std::optional<Release> parseManifest(std::string_view json, std::string_view target);

}  // namespace vesmoro::updates
