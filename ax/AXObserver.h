// Watching a process's accessibility notifications. The observer is an RAII
// handle; its callback runs on the thread whose run loop serves its source.
#pragma once

#include <string>
#include <string_view>

#include "ax/AXInterface.h"
#include "ax/AXRef.h"

using HMObserverRef = HMRef<AXObserverRef>;

// A new observer of pid's notifications, or null with the platform's code in
// *code (when code is given).
HMObserverRef HMCreateObserver(pid_t pid, AXObserverCallback callback, AXError* code = nullptr);
// Registers or drops one notification of element; the platform's code.
AXError HMObserveNotification(AXObserverRef observer, AXUIElementRef element, std::string_view notification,
                              void* context);
AXError HMStopObservingNotification(AXObserverRef observer, AXUIElementRef element,
                                    std::string_view notification);
// Adds or removes the observer's source on loop.
void HMAddObserverToRunLoop(AXObserverRef observer, CFRunLoopRef loop);
void HMRemoveObserverFromRunLoop(AXObserverRef observer, CFRunLoopRef loop);
// The notification name a callback was given; empty for null.
std::string HMNotificationName(CFStringRef notification);
