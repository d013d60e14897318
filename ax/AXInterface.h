// The platform's accessibility and process operations, declared once for
// everything above ax/.
//
// Everything that reads Notification Center goes through this header. The
// declarations are the platform's neutral interfaces (platform/); the backend
// behind them is chosen by the build.
#pragma once

#include "platform/Accessibility.h"
#include "platform/NotificationHost.h"
#include "platform/RunningApplications.h"
