/*
 * Parses semantic versions and orders them. SemVer::parse cuts the text from the back, build
 * metadata first and then the pre-release, so that exactly three numbers must remain. compare
 * walks major, minor, patch and then the pre-release identifiers until something differs, and
 * relies on parse having refused leading zeros there.
 */
#include "semver.h"

#include <charconv>

namespace vesmoro::updates {
namespace {

bool isDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A value too large for unsigned long long makes from_chars fail and gives nullopt instead of
// wrapping round.
std::optional<unsigned long long> number(std::string_view s) {
    // Leading zeros are not valid semver; refusing them keeps "01.0.0" from
    // silently comparing equal to "1.0.0".
    if (!isDigits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    unsigned long long v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// The leading-zero rule applies to all-digit identifiers alone: "01" is refused, "0" and "0a"
// pass.
bool validIdentifier(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        if (!ok) return false;
    }
    return !(isDigits(s) && s.size() > 1 && s[0] == '0');
}

// Empty parts are kept, so "a..b" gives three and "" gives one; the callers need them to notice
// stray dots.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t pos = s.find(sep, start);
        parts.push_back(s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
        if (pos == std::string_view::npos) break;
        start = pos + 1;
    }
    return parts;
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
    if (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    // The plus is searched before the dash because metadata may contain dashes: "1.2.3+a-b" has no
    // pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        for (auto id : split(text.substr(plus + 1), '.'))
            if (id.empty()) return std::nullopt;
        text = text.substr(0, plus);
    }
    std::string_view pre;
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        pre = text.substr(dash + 1);
        text = text.substr(0, dash);
        // Further down an empty `pre` means that there is no pre-release, so a dash with nothing
        // behind it must be refused here.
        if (pre.empty()) return std::nullopt;
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto ma = number(core[0]), mi = number(core[1]), pa = number(core[2]);
    if (!ma || !mi || !pa) return std::nullopt;
    SemVer v{*ma, *mi, *pa, {}};
    if (!pre.empty()) {
        for (auto id : split(pre, '.')) {
            if (!validIdentifier(id)) return std::nullopt;
            v.prerelease.emplace_back(id);
        }
    }
    return v;
}

int compare(const SemVer& a, const SemVer& b) {
    auto cmp = [](unsigned long long x, unsigned long long y) { return x < y ? -1 : (x > y ? 1 : 0); };
    if (int c = cmp(a.major, b.major)) return c;
    if (int c = cmp(a.minor, b.minor)) return c;
    if (int c = cmp(a.patch, b.patch)) return c;
    // A release ranks above any of its pre-releases.
    if (a.prerelease.empty() || b.prerelease.empty())
        return a.prerelease.empty() == b.prerelease.empty() ? 0 : (a.prerelease.empty() ? 1 : -1);
    for (size_t i = 0; i < a.prerelease.size() && i < b.prerelease.size(); ++i) {
        const auto &x = a.prerelease[i], &y = b.prerelease[i];
        bool xn = isDigits(x), yn = isDigits(y);
        if (xn && yn) {
            // Without leading zeros the longer number is the larger one, so no conversion is
            // needed and none can overflow: "2" is below "10" by length, "12" below "13" by
            // characters.
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (int c = x.compare(y)) return c < 0 ? -1 : 1;
        } else if (xn != yn) {
            return xn ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
        } else if (int c = x.compare(y)) {
            return c < 0 ? -1 : 1;
        }
    }
    // The shared identifiers are equal, so the longer list ranks higher: "rc.1" above "rc".
    return cmp(a.prerelease.size(), b.prerelease.size());
}

}  // namespace vesmoro::updates
