/*
 * Takes the front of the list of matching running applications; an empty list gives nullopt, which
 * callers must handle.
 */
#include "engine/NotificationCenterApplication.h"

#include <vector>

#include "platform/NotificationCenterStrings.h"

std::optional<HMRunningApplication> HMNotificationCenterApplication() {
  std::vector<HMRunningApplication> found =
      HMRunningApplicationsWithBundleIdentifier(kHMNotificationCenterBundleIdentifier);
  if (found.empty()) return std::nullopt;
  return found.front();
}
