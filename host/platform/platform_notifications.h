#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vesmoro::platform {

/// A button on a notification: `id` comes back when it is clicked.
struct NotificationAction {
    std::string id;
    std::string title;
};

struct ShownNotification {
    bool ok = false;
    std::uint32_t id = 0;
    std::string error;
};

/// The key reported when the body of a notification (not a button) is clicked.
inline constexpr const char* kDefaultNotificationAction = "default";

/// True when the system's notification service can be reached.
bool notificationServiceAvailable();

/// Shows a notification through the system's notification service. Any thread; waits for the
/// service's answer.
ShownNotification showNotification(const std::string& title, const std::string& body,
                                   const std::vector<NotificationAction>& actions, bool withDefaultAction);

void closeNotification(std::uint32_t id);

/// Called on the main thread when a notification's action is invoked (`action` is the action's
/// id, or kDefaultNotificationAction for the body) and when a notification closes. Install once,
/// on the main thread.
void onNotificationEvents(std::function<void(std::uint32_t id, const std::string& action)> invoked,
                          std::function<void(std::uint32_t id)> closed);

}  // namespace vesmoro::platform
