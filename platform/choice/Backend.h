// The backend of platform/Accessibility.h and platform/NotificationHost.h
// for this process, picked at run time: the simulated system's client or the
// desktop's AT-SPI2 (platform/PlatformChoice.h has the rule).
#pragma once

// True when this process works against the desktop. The first call makes the
// choice and sets the desktop's application source up.
bool HMDesktopInUse();
