#pragma once
#include <string>

namespace vesmoro::platform {

/// Starts the system's URL opener with `url` as its only argument, without a
/// shell, not waiting for it and not keeping its standard streams. False when
/// the opener cannot be started.
bool open_url_in_default_browser(const std::string& url);

}  // namespace vesmoro::platform
