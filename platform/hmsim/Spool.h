// The simulated Notification Center's spool and posting permissions, in its
// root: local notifications wait in <root>/spool until due; the denied
// bundle identifiers are listed in <root>/notifications.json.
#pragma once

#include <string>

// The permission to post, per bundle identifier (allowed unless denied).
[[nodiscard]] bool HMSetNotificationsAllowed(const std::string& bundleIdentifier, bool allowed);
bool HMNotificationsAllowed(const std::string& bundleIdentifier);

// Leaves notifications (a JSON list of {"app","bundle","title","body",
// "identifier","count","stack"}) in the spool, due at deliverAt (seconds
// since 1970). The text is JSON; false when it cannot be written.
[[nodiscard]] bool HMSpoolNotifications(double deliverAt, const std::string& notificationsJson);
