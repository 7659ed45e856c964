/*
 * Turns shortcut text into its parts and back into one canonical spelling. Parsing splits at each
 * plus sign, reads all parts but the last as modifiers and looks the last up as a key, so
 * differently written forms of one combination give the same text.
 */
#include <cctype>
#include <vector>

#include "platform/platform_shortcuts.h"

namespace vesmoro::platform {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values, which a plain char can hold, hence the cast.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::string> canonicalKey(std::string_view name) {
    static const char* named[] = {"Space", "Up",     "Down", "Left", "Right",  "Escape",
                                  "Enter", "Tab",    "Backspace", "Delete", "Home", "End",
                                  "PageUp", "PageDown"};
    if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0])))
        return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
    if (name.size() == 1 && std::isdigit(static_cast<unsigned char>(name[0]))) return std::string(name);
    const std::string l = lower(name);
    // Only "f" with one or two digits gets this far, so stoi cannot fail or overflow.
    if ((l.size() == 2 || l.size() == 3) && l[0] == 'f' && std::isdigit(static_cast<unsigned char>(l[1])) &&
        (l.size() == 2 || std::isdigit(static_cast<unsigned char>(l[2])))) {
        int n = std::stoi(l.substr(1));
        // The leading digit is checked so that F01 is refused and does not become a second
        // spelling of F1.
        if (n >= 1 && n <= 24 && l[1] != '0') return "F" + std::to_string(n);
        return std::nullopt;
    }
    for (const char* k : named)
        if (l == lower(k)) return std::string(k);
    return std::nullopt;
}

}  // namespace

std::optional<Shortcut> Shortcut::parse(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t plus = text.find('+', start);
        // An empty part is kept: "Alt+" gives "Alt" and "", and the empty key is then refused.
        parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    Shortcut s;
    // A key before the end is taken for a modifier, so "Shift+V+Alt" fails at "V".
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string m = lower(parts[i]);
        bool* flag = nullptr;
        if (m == "commandorcontrol" || m == "cmdorctrl" || m == "control" || m == "ctrl") flag = &s.control;
        else if (m == "alt" || m == "option") flag = &s.alt;
        else if (m == "shift") flag = &s.shift;
        if (!flag || *flag) return std::nullopt;  // unknown or repeated modifier
        *flag = true;
    }
    auto key = canonicalKey(parts.back());
    if (!key) return std::nullopt;
    s.key = *key;
    return s;
}

std::string Shortcut::text() const {
    std::string out;
    if (control) out += "CommandOrControl+";
    if (alt) out += "Alt+";
    if (shift) out += "Shift+";
    return out + key;
}

}  // namespace vesmoro::platform
