#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vesmoro::platform {

/// A parsed global shortcut: modifiers then one key ("CommandOrControl+Alt+Shift+F12").
struct Shortcut {
    bool control = false;  // CommandOrControl: Control everywhere but macOS
    bool alt = false;
    bool shift = false;
    std::string key;  // canonical key name: "A".."Z", "0".."9", "F1".."F24", "Space", "Up", ...

    /// Reads the shortcut format; modifiers in any order, each at most once, names without
    /// regard to case. Nullopt when it is not a shortcut.
    static std::optional<Shortcut> parse(std::string_view text);
    /// The canonical text, modifiers in the format's order.
    std::string text() const;
};

/// System-wide key combinations. Main thread only.
class GlobalShortcuts {
public:
    /// `pressed` is true for a press and false for the release.
    using Sink = std::function<void(const std::string& shortcut, bool pressed)>;

    static GlobalShortcuts& instance();
    virtual ~GlobalShortcuts() = default;

    /// Grabs the combination for the whole session. Empty on success, else why the system refused.
    virtual std::string add(const Shortcut& shortcut, Sink sink) = 0;
    virtual void remove(const Shortcut& shortcut) = 0;
    virtual bool contains(const Shortcut& shortcut) const = 0;
};

}  // namespace vesmoro::platform
