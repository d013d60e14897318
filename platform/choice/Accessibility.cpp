// The operations of platform/Accessibility.h whose backend is picked at run
// time. Values, elements and observers once made are the same objects for
// both backends; an observer is served by the backend that made it.
#include "platform/Accessibility.h"

#include "platform/choice/Backend.h"
#include "platform/desktop/DesktopAccessibility.h"
#include "platform/desktop/DesktopObserver.h"
#include "platform/hmsim/Objects.h"
#include "platform/hmsim/Accessibility.h"

bool AXIsProcessTrustedWithOptions(bool prompt) {
  // The desktop has no prompt: the user switches accessibility on.
  return HMDesktopInUse() ? hmdesktop::AccessibilityEnabled() : HMSimIsProcessTrusted(prompt);
}

AXError AXUIElementCopyAttributeValue(AXUIElementRef element, std::string_view attribute, CFTypeRef* value) {
  return HMDesktopInUse() ? hmdesktop::CopyAttribute(element, attribute, value)
                          : HMSimCopyAttributeValue(element, attribute, value);
}

AXError AXUIElementCopyActionNames(AXUIElementRef element, CFArrayRef* names) {
  return HMDesktopInUse() ? hmdesktop::CopyActionNames(element, names) : HMSimCopyActionNames(element, names);
}

AXError AXUIElementPerformAction(AXUIElementRef element, std::string_view action) {
  return HMDesktopInUse() ? hmdesktop::PerformAction(element, action) : HMSimPerformAction(element, action);
}

AXError AXObserverCreate(pid_t pid, AXObserverCallback callback, AXObserverRef* out) {
  return HMDesktopInUse() ? hmdesktop::ObserverCreate(pid, callback, out) : HMSimObserverCreate(pid, callback, out);
}

namespace {

bool isDesktopObserver(AXObserverRef observer) {
  return observer && observer->type == AXObserverGetTypeID() && observer->desktop;
}

}  // namespace

AXError AXObserverAddNotification(AXObserverRef observer, AXUIElementRef element, std::string_view notification,
                                  void* refcon) {
  return isDesktopObserver(observer) ? hmdesktop::ObserverAdd(observer, element, notification, refcon)
                                     : HMSimObserverAddNotification(observer, element, notification, refcon);
}

AXError AXObserverRemoveNotification(AXObserverRef observer, AXUIElementRef element, std::string_view notification) {
  return isDesktopObserver(observer) ? hmdesktop::ObserverRemove(observer, element, notification)
                                     : HMSimObserverRemoveNotification(observer, element, notification);
}

CFRunLoopSourceRef AXObserverGetRunLoopSource(AXObserverRef observer) {
  return isDesktopObserver(observer) ? hmdesktop::ObserverSource(observer) : HMSimObserverGetRunLoopSource(observer);
}
