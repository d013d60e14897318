/*
 * Creates accessibility observers and registers or drops their notifications through
 * HMLimitedCall, so a hung process does not cost a full wait on each call. The run loop functions
 * and the name conversion call the platform directly, without that limit.
 */
#include "ax/AXObserver.h"

#include "ax/AXMessaging.h"

HMObserverRef HMCreateObserver(pid_t pid, AXObserverCallback callback, AXError* code) {
  HMObserverRef observer;
  // When pid is marked as unresponsive the lambda does not run: observer stays null and the code
  // is kAXErrorCannotComplete.
  const AXError created = HMLimitedCall(pid, [&] { return AXObserverCreate(pid, callback, observer.out()); });
  if (code) *code = created;
  if (created != kAXErrorSuccess) return HMObserverRef();
  return observer;
}

AXError HMObserveNotification(AXObserverRef observer, AXUIElementRef element, std::string_view notification,
                              void* context) {
  // Tested first because the owning pid is read from the element before the limited call starts.
  if (!element) return kAXErrorIllegalArgument;
  return HMLimitedCall(AXUIElementGetPid(element),
                       [&] { return AXObserverAddNotification(observer, element, notification, context); });
}

AXError HMStopObservingNotification(AXObserverRef observer, AXUIElementRef element,
                                    std::string_view notification) {
  if (!element) return kAXErrorIllegalArgument;
  return HMLimitedCall(AXUIElementGetPid(element),
                       [&] { return AXObserverRemoveNotification(observer, element, notification); });
}

void HMAddObserverToRunLoop(AXObserverRef observer, CFRunLoopRef loop) {
  CFRunLoopAddSource(loop, AXObserverGetRunLoopSource(observer), kCFRunLoopDefaultMode);
}

void HMRemoveObserverFromRunLoop(AXObserverRef observer, CFRunLoopRef loop) {
  // Loop and mode must match those of the add, or the source stays where it was.
  CFRunLoopRemoveSource(loop, AXObserverGetRunLoopSource(observer), kCFRunLoopDefaultMode);
}

std::string HMNotificationName(CFStringRef notification) {
  return notification ? CFStringGetUTF8(notification) : std::string();
}
