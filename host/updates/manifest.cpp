/*
 * Picks one platform's release out of a JSON manifest and names the platform key of the running
 * build. Parsing settles the version first, then the object that holds the download, and gives up
 * with nullopt at the first required piece that is missing or mistyped.
 */
#include "manifest.h"

#include <nlohmann/json.hpp>

namespace vesmoro::updates {

std::string currentPlatformTarget() {
#if defined(__APPLE__)
    std::string os = "darwin";
#elif defined(_WIN32)
    std::string os = "windows";
#else
    std::string os = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
    return os + "-x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return os + "-aarch64";
#else
    return os + "-unknown";
#endif
}

namespace {

// A value of another type counts as absent, so `"notes": null` yields nullopt where a plain get
// would throw.
std::optional<std::string> optionalString(const nlohmann::json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::optional<Release> parseManifest(std::string_view text, std::string_view target) {
    auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) return std::nullopt;
    auto version = optionalString(json, "version");
    if (!version || version->empty()) return std::nullopt;

    const nlohmann::json* entry = nullptr;
    if (auto platforms = json.find("platforms"); platforms != json.end() && platforms->is_object()) {
        auto it = platforms->find(std::string(target));
        if (it != platforms->end() && it->is_object()) entry = &*it;
    }
    // An object under the target key wins; the top-level fields serve only when there is none.
    if (!entry && json.contains("url")) entry = &json;
    if (!entry) return std::nullopt;

    auto url = optionalString(*entry, "url");
    auto signature = optionalString(*entry, "signature");
    if (!url || url->empty() || !signature) return std::nullopt;
    return Release{*version, optionalString(json, "notes"), optionalString(json, "pub_date"), *url, *signature};
}

}  // namespace vesmoro::updates
