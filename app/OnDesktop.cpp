/*
 * Compares the platform's name by its characters, not by pointer.
 */
#include "app/OnDesktop.h"

#include <string_view>

#include "platform/NotificationHost.h"

bool HMOnDesktop() { return std::string_view(HMPlatformInUse()) == "desktop"; }
