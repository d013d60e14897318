// Finding the running Notification Center.
#pragma once

#include <optional>

#include "platform/RunningApplications.h"

// The first running application with Notification Center's bundle identifier.
std::optional<HMRunningApplication> HMNotificationCenterApplication();
