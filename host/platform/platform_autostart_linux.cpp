// Start at login through an XDG autostart entry ($XDG_CONFIG_HOME/autostart/vesmoro.desktop).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/platform_desktop_entry_linux.h"
#include "platform/platform_autostart.h"

namespace vesmoro::platform {
namespace fs = std::filesystem;
namespace {

constexpr const char* kEntryName = "vesmoro.desktop";

// A relative or empty XDG_CONFIG_HOME is ignored in favour of $HOME/.config; with HOME unset or
// empty the result is /.config/autostart. The environment is read on each call, so a change takes
// effect at once.
fs::path autostartDir() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config == '/') return fs::path(config) / "autostart";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / ".config" / "autostart";
}

}  // namespace

AutostartResult enableAutostart(const std::string& executable) {
    // A desktop entry is line-based: a path with a line break cannot be written into one.
    if (executable.empty() || executable.find_first_of("\r\n") != std::string::npos)
        return {false, false, "autostart: the program path cannot be written into an autostart entry"};
    // desktopExecLine quotes the path, so one with spaces remains a single argument in front of
    // --hidden.
    std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Vesmoro\n"
        "Comment=Start Vesmoro in the tray at login\n"
        "Exec=" + desktopExecLine({executable, "--hidden"}) + "\n"
        "Icon=vesmoro\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    std::string error;
    if (!writeFileAtomically(autostartDir() / kEntryName, entry, error))
        return {false, false, "autostart: could not write " + (autostartDir() / kEntryName).string() + ": " + error};
    return {true, true, {}};
}

AutostartResult disableAutostart() {
    std::error_code ec;
    // With an error code, remove() does not throw, and a missing entry is no error, so disabling
    // twice succeeds.
    fs::remove(autostartDir() / kEntryName, ec);
    // Reports enabled as true because the entry may still be in place.
    if (ec) return {false, true, "autostart: could not remove the autostart entry: " + ec.message()};
    return {true, false, {}};
}

AutostartResult isAutostartEnabled() {
    std::error_code ec;
    // The presence of a regular file decides; its content is not read. A missing entry gives
    // enabled false with ok true.
    bool exists = fs::is_regular_file(autostartDir() / kEntryName, ec);
    return {true, exists, {}};
}

}  // namespace vesmoro::platform
