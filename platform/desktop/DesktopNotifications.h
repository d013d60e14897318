// User notifications on the desktop: org.freedesktop.Notifications.Notify on
// the session bus.
#pragma once

#include <optional>
#include <string>

#include "platform/UserNotifications.h"

namespace hmdesktop {

// The icon every notification of the application names (its desktop entry's).
inline constexpr const char* kApplicationIcon = "org.hollowmere.Hollowmere";

// Shows the notification now: the protocol has no delivery time. The error
// is the server's answer when it did not take the notification.
std::optional<std::string> Notify(const HMNotificationRequest& request);

// Granted with a bundle identifier while a server owns the name; the
// protocol itself asks no permission.
std::optional<std::string> NotificationsRefusal(const std::optional<std::string>& bundleIdentifier);

}  // namespace hmdesktop
