// The neutral interfaces, each operation handed to the backend this process
// chose (platform/choice/Choice.cpp).
#include "platform/Accessibility.h"
#include "platform/Backend.h"
#include "platform/NotificationHost.h"
#include "platform/RunningApplications.h"
#include "platform/UserNotifications.h"

// ---- Accessibility --------------------------------------------------------

bool AXIsProcessTrustedWithOptions(bool prompt) { return HMCurrentBackend().isProcessTrusted(prompt); }

// Like the other operations here, this asks HMCurrentBackend each time. The first such call in the
// process makes the choice, and later ones reuse it.
AXError AXUIElementCopyAttributeValue(AXUIElementRef element, std::string_view attribute, CFTypeRef* value) {
  return HMCurrentBackend().copyAttributeValue(element, attribute, value);
}

AXError AXUIElementCopyMultipleAttributeValues(AXUIElementRef element,
                                               std::span<const std::string_view> attributes, uint32_t options,
                                               CFArrayRef* values) {
  return HMCurrentBackend().copyMultipleAttributeValues(element, attributes, options, values);
}

AXError AXUIElementCopyActionNames(AXUIElementRef element, CFArrayRef* names) {
  return HMCurrentBackend().copyActionNames(element, names);
}

AXError AXUIElementPerformAction(AXUIElementRef element, std::string_view action) {
  return HMCurrentBackend().performAction(element, action);
}

// The argument checks are made here, so a backend is only handed a limit that passed them. Null is
// ruled out first, then a wrong type, and only then is the process id read; an element whose id is
// not 0 is refused, as is a negative limit, while 0 passes.
AXError AXUIElementSetMessagingTimeout(AXUIElementRef element, float timeoutInSeconds) {
  if (!element || CFGetTypeID(reinterpret_cast<CFTypeRef>(element)) != AXUIElementGetTypeID() ||
      AXUIElementGetPid(element) != 0 || timeoutInSeconds < 0)
    return kAXErrorIllegalArgument;
  // One backend is enough: the choice is already fixed by the time this call returns, so no other
  // backend will need the limit later.
  HMCurrentBackend().setMessagingTimeout(timeoutInSeconds);
  return kAXErrorSuccess;
}

// The observer comes from the current backend. As that never changes within the process, adding,
// removing and asking for the source reach the same backend without a record of who made the
// observer.
AXError AXObserverCreate(pid_t pid, AXObserverCallback callback, AXObserverRef* out) {
  return HMCurrentBackend().observerCreate(pid, callback, out);
}

AXError AXObserverAddNotification(AXObserverRef observer, AXUIElementRef element,
                                  std::string_view notification, void* refcon) {
  return HMCurrentBackend().observerAdd(observer, element, notification, refcon);
}

AXError AXObserverRemoveNotification(AXObserverRef observer, AXUIElementRef element,
                                     std::string_view notification) {
  return HMCurrentBackend().observerRemove(observer, element, notification);
}

CFRunLoopSourceRef AXObserverGetRunLoopSource(AXObserverRef observer) {
  return HMCurrentBackend().observerSource(observer);
}

// ---- Running applications -------------------------------------------------

std::vector<HMRunningApplication> HMRunningApplications() { return HMCurrentBackend().runningApplications(); }

// Filters a list read anew on each call. Several running copies of one application are all
// returned, in the list's order; no match gives an empty vector.
std::vector<HMRunningApplication> HMRunningApplicationsWithBundleIdentifier(
    std::string_view bundleIdentifier) {
  std::vector<HMRunningApplication> result;
  for (auto& app : HMRunningApplications()) {
    // The identifier is optional and has to be tested before it is read. An application without
    // one never matches, not even when the caller asks for an empty identifier.
    if (app.bundleIdentifier() && *app.bundleIdentifier() == bundleIdentifier) result.push_back(app);
  }
  return result;
}

// Also searches a newly read list and returns a copy of the first match. The answer is a snapshot:
// the process may end before the caller uses it.
std::optional<HMRunningApplication> HMRunningApplicationWithProcessIdentifier(pid_t pid) {
  for (auto& app : HMRunningApplications()) {
    if (app.processIdentifier() == pid) return app;
  }
  return std::nullopt;
}

// The backend decides first whether this application may be signalled. A refusal is silent:
// nothing is sent, and the caller gets no result to tell the two cases apart.
void HMSignalApplication(const HMRunningApplication& application, int signal) {
  if (HMCurrentBackend().maySignal(application)) HMSignalProcessWhileLive(application, signal);
}

// ---- Notification host ----------------------------------------------------

const char* HMPlatformInUse() { return HMCurrentBackend().name(); }

// An empty optional from the backend is passed on as it is, so callers have to test the result
// before reading it.
std::optional<HMServerCloseAll> HMCloseAllWithoutTree(const std::string& stateDirectory) {
  return HMCurrentBackend().closeAllWithoutTree(stateDirectory);
}

bool HMNotificationServerLost(const HMRunningApplication& server) {
  return HMCurrentBackend().notificationServerLost(server);
}

bool HMNotificationCenterRestartRepresents() { return HMCurrentBackend().notificationCenterRestartRepresents(); }

std::vector<std::string> HMSystemCloseWords() { return HMCurrentBackend().systemCloseWords(); }

std::string HMNotificationServerNote() { return HMCurrentBackend().notificationServerNote(); }

// Callers have to allow for an empty result here too, since the backend in use may have no such
// switch to offer.
std::optional<HMDesktopAccessibilitySwitch> HMDesktopAccessibility() {
  return HMCurrentBackend().desktopAccessibility();
}

// ---- User notifications ---------------------------------------------------

void HMRequestNotificationAuthorization(const std::optional<std::string>& bundleIdentifier, unsigned options,
                                        HMNotificationAuthorizationCompletion completion) {
  HMCurrentBackend().requestNotificationAuthorization(bundleIdentifier, options, std::move(completion));
}

// The completion is moved on to the backend and is not touched here afterwards, so calling it is
// left to the backend. The request stays the caller's own object.
void HMAddNotificationRequest(const HMNotificationRequest& request, HMNotificationAddCompletion completion) {
  HMCurrentBackend().addNotificationRequest(request, std::move(completion));
}
