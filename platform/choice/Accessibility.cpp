// The operations of platform/Accessibility.h whose backend is picked at run
// time. Values, elements and observers once made are the same objects for
// both backends; an observer is served by the backend that made it.
#include "platform/Accessibility.h"

#include "platform/choice/Backend.h"
#include "platform/desktop/DesktopAccessibility.h"
#include "platform/desktop/DesktopObserver.h"
#include "platform/values/Objects.h"
#include "platform/hmsim/Accessibility.h"

bool AXIsProcessTrustedWithOptions(bool prompt) {
  // The desktop has no prompt: the user switches accessibility on.
  return HMDesktopInUse() ? hmdesktop::AccessibilityEnabled() : HMSimIsProcessTrusted(prompt);
}

// The chosen backend gets the arguments unchecked, and its error code goes back to the caller as
// it is.
AXError AXUIElementCopyAttributeValue(AXUIElementRef element, std::string_view attribute, CFTypeRef* value) {
  return HMDesktopInUse() ? hmdesktop::CopyAttribute(element, attribute, value)
                          : HMSimCopyAttributeValue(element, attribute, value);
}

namespace {

// The desktop backend reads one attribute per round trip for now; the
// answer has the platform's shape all the same.
AXError copyEachAttribute(AXUIElementRef element, std::span<const std::string_view> attributes,
                          uint32_t options, CFArrayRef* values) {
  // Checked before anything is written, so a null element, a null out pointer or an empty list
  // leaves the caller's variable untouched. Past this point *values is null on every failure.
  if (!element || !values || attributes.empty()) return kAXErrorIllegalArgument;
  *values = nullptr;
  // Owns one reference to each entry until the loop at the end gives them back, whether or not an
  // array was made.
  std::vector<CFTypeRef> list;
  list.reserve(attributes.size());
  AXError result = kAXErrorSuccess;
  for (std::string_view name : attributes) {
    // Starts at null for each name, so a value left over from the name before cannot be released
    // or stored twice.
    CFTypeRef value = nullptr;
    // An empty name is not sent to the desktop. Its code is one of those that end the whole call
    // below, whatever the options say.
    AXError code = name.empty() ? kAXErrorIllegalArgument : hmdesktop::CopyAttribute(element, name, &value);
    if (code == kAXErrorIllegalArgument || code == kAXErrorInvalidUIElement || code == kAXErrorAPIDisabled) {
      // The call as a whole fails, as the platform's does.
      if (value) CFRelease(value);
      result = code;
      break;
    }
    // Success without a value counts as kAXErrorNoValue, so a null never enters the list, whose
    // entries are all released at the end.
    if (code != kAXErrorSuccess || !value) {
      if (value) CFRelease(value);
      if (code == kAXErrorSuccess) code = kAXErrorNoValue;
      // With this option the first attribute that cannot be read ends the call with its own code,
      // and the values read before it are dropped.
      if (options & kAXCopyMultipleAttributeOptionStopOnError) {
        result = code;
        break;
      }
      // The error takes the attribute's place, so that entry i still answers attributes[i]. For
      // three names of which the second has no value, the list is value, kAXErrorNoValue wrapped
      // as a value, value, and the call succeeds.
      value = reinterpret_cast<CFTypeRef>(AXValueCreateAXError(code));
    }
    list.push_back(value);
  }
  // The array is made only from a complete list. This function's own references go right after, so
  // the array has to hold its entries by itself.
  if (result == kAXErrorSuccess) *values = CFArrayCreate(list);
  for (CFTypeRef entry : list) CFRelease(entry);
  return result;
}

}  // namespace

// The simulated system takes the whole list in one call; for the desktop the array is put together
// here, name by name.
AXError AXUIElementCopyMultipleAttributeValues(AXUIElementRef element,
                                               std::span<const std::string_view> attributes, uint32_t options,
                                               CFArrayRef* values) {
  return HMDesktopInUse() ? copyEachAttribute(element, attributes, options, values)
                          : HMSimCopyMultipleAttributeValues(element, attributes, options, values);
}

AXError AXUIElementCopyActionNames(AXUIElementRef element, CFArrayRef* names) {
  return HMDesktopInUse() ? hmdesktop::CopyActionNames(element, names) : HMSimCopyActionNames(element, names);
}

AXError AXUIElementPerformAction(AXUIElementRef element, std::string_view action) {
  return HMDesktopInUse() ? hmdesktop::PerformAction(element, action) : HMSimPerformAction(element, action);
}

// The limit is one for the whole process, so an element with a process id other than 0 is refused.
// The order of the checks matters: null first, then the type, and only then the process id, which
// is read from something known to be an element. A limit of 0 is accepted, a negative one is not.
AXError AXUIElementSetMessagingTimeout(AXUIElementRef element, float timeoutInSeconds) {
  if (!element || CFGetTypeID(reinterpret_cast<CFTypeRef>(element)) != AXUIElementGetTypeID() ||
      AXUIElementGetPid(element) != 0 || timeoutInSeconds < 0)
    return kAXErrorIllegalArgument;
  // Both backends keep it: the choice may fall either way later.
  hmdesktop::SetMessagingTimeout(timeoutInSeconds);
  HMSimSetMessagingTimeout(timeoutInSeconds);
  return kAXErrorSuccess;
}

AXError AXObserverCreate(pid_t pid, AXObserverCallback callback, AXObserverRef* out) {
  return HMDesktopInUse() ? hmdesktop::ObserverCreate(pid, callback, out)
                          : HMSimObserverCreate(pid, callback, out);
}

namespace {

// The observer itself is not looked at. This rests on HMDesktopInUse giving the same answer for
// the life of the process: the backend in use now is then the one that made the observer.
bool isDesktopObserver(AXObserverRef) { return HMDesktopInUse(); }

}  // namespace

// Has to reach the backend that made the observer, as removal and the run loop source do, so all
// three ask isDesktopObserver.
AXError AXObserverAddNotification(AXObserverRef observer, AXUIElementRef element,
                                  std::string_view notification, void* refcon) {
  return isDesktopObserver(observer) ? hmdesktop::ObserverAdd(observer, element, notification, refcon)
                                     : HMSimObserverAddNotification(observer, element, notification, refcon);
}

AXError AXObserverRemoveNotification(AXObserverRef observer, AXUIElementRef element,
                                     std::string_view notification) {
  return isDesktopObserver(observer) ? hmdesktop::ObserverRemove(observer, element, notification)
                                     : HMSimObserverRemoveNotification(observer, element, notification);
}

CFRunLoopSourceRef AXObserverGetRunLoopSource(AXObserverRef observer) {
  return isDesktopObserver(observer) ? hmdesktop::ObserverSource(observer)
                                     : HMSimObserverGetRunLoopSource(observer);
}
