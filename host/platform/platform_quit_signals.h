#pragma once
#include <functional>

namespace vesmoro::platform {

/// Turns the system's request to end the program (on Linux SIGTERM, SIGINT
/// and SIGHUP, as at log-out) into `on_quit` on the main thread, so the app
/// leaves through its normal exit and the web engine writes its storage out.
/// Call once, on the main thread, after the application object exists.
void install_quit_signal_handler(std::function<void()> on_quit);

}  // namespace vesmoro::platform
