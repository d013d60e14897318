// The diagnostic modes: what the engine sees, without dismissing anything.
#pragma once

#include "ax/AXInterface.h"

// "--self-check": prints "trusted=%s notificationCenterPid=%d targets=%ld %s\n"
// (the targets are counted only when trusted and Notification Center runs).
// 0 if trusted, 1 if not.
int HMSelfCheck();

// "--observe-nc": registers the observed notifications on Notification
// Center and its windows, prints one line per event for seconds. 0 after
// observing; 1 with a message on standard error when Notification Center is
// not running or no observer can be made.
int HMObserveNotificationCenter(double seconds);

// Prints "%.3f %s %s desc=%s\n": time, notification, element summary and at
// most 120 UTF-16 code units of its description.
void HMObserveProbeCallback(AXObserverRef observer, AXUIElementRef element, CFStringRef notification,
                            void* context);

// "--send-test-notifications": posts three local notifications one, two and
// three seconds later; reports through the status log. Always 0.
int HMSendTestNotifications();
