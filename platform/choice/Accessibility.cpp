// The operations of platform/Accessibility.h whose backend is picked at run
// time. Values, elements and observers once made are the same objects for
// both backends; the desktop makes no observers yet.
#include "platform/Accessibility.h"

#include "platform/choice/Backend.h"
#include "platform/desktop/DesktopAccessibility.h"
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
  if (!HMDesktopInUse()) return HMSimObserverCreate(pid, callback, out);
  if (!callback || !out) return kAXErrorIllegalArgument;
  *out = nullptr;
  // The desktop's events are not delivered yet: callers fall back to rescanning.
  return kAXErrorCannotComplete;
}
