#pragma once

#include <string>

namespace vesmoro::platform {

/// Start at login: the program is started with "--hidden" when the user logs in.
/// `error` holds the facility's text when `ok` is false.
struct AutostartResult {
    bool ok = false;
    bool enabled = false;  // for is_enabled
    std::string error;
};

/// Registers `executable` to start at login with "--hidden".
AutostartResult enableAutostart(const std::string& executable);
AutostartResult disableAutostart();
AutostartResult isAutostartEnabled();

}  // namespace vesmoro::platform
