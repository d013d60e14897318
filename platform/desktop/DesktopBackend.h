// The real desktop session as a backend: AT-SPI2 for the accessibility
// interface, the owner of org.freedesktop.Notifications for the
// notification host and the user notifications.
#pragma once

#include "platform/Backend.h"

HMBackend& HMDesktopBackend();
