// The simulated system's accessibility client: what its backend object
// (SimBackend.cpp) answers for the operations of platform/Accessibility.h.
#pragma once

#include "platform/Accessibility.h"

bool HMSimIsProcessTrusted(bool prompt);
AXError HMSimCopyAttributeValue(AXUIElementRef element, std::string_view attribute, CFTypeRef* value);
AXError HMSimCopyMultipleAttributeValues(AXUIElementRef element, std::span<const std::string_view> attributes,
                                         uint32_t options, CFArrayRef* values);
AXError HMSimCopyActionNames(AXUIElementRef element, CFArrayRef* names);
AXError HMSimPerformAction(AXUIElementRef element, std::string_view action);
AXError HMSimObserverCreate(pid_t pid, AXObserverCallback callback, AXObserverRef* out);
AXError HMSimObserverAddNotification(AXObserverRef observer, AXUIElementRef element,
                                     std::string_view notification, void* refcon);
AXError HMSimObserverRemoveNotification(AXObserverRef observer, AXUIElementRef element,
                                        std::string_view notification);
CFRunLoopSourceRef HMSimObserverGetRunLoopSource(AXObserverRef observer);
// The limit of every call from now on; 0 or less restores the 6 s default.
void HMSimSetMessagingTimeout(float seconds);
