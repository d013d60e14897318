#include "platform/desktop/DesktopBackend.h"

#include <thread>

#include "platform/NotificationCenterStrings.h"
#include "platform/desktop/DesktopAccessibility.h"
#include "platform/desktop/DesktopNotifications.h"
#include "platform/desktop/DesktopObserver.h"
#include "platform/desktop/NotificationServer.h"
#include "platform/desktop/SavedNotifications.h"

namespace hmdesktop {

namespace {

// The desktop backend reads one attribute per round trip for now; the
// answer has the platform's shape all the same.
AXError copyEachAttribute(AXUIElementRef element, std::span<const std::string_view> attributes,
                          uint32_t options, CFArrayRef* values) {
  if (!element || !values || attributes.empty()) return kAXErrorIllegalArgument;
  *values = nullptr;
  std::vector<CFTypeRef> list;
  list.reserve(attributes.size());
  AXError result = kAXErrorSuccess;
  for (std::string_view name : attributes) {
    CFTypeRef value = nullptr;
    AXError code = name.empty() ? kAXErrorIllegalArgument : CopyAttribute(element, name, &value);
    if (code == kAXErrorIllegalArgument || code == kAXErrorInvalidUIElement || code == kAXErrorAPIDisabled) {
      // The call as a whole fails, as the platform's does.
      if (value) CFRelease(value);
      result = code;
      break;
    }
    if (code != kAXErrorSuccess || !value) {
      if (value) CFRelease(value);
      if (code == kAXErrorSuccess) code = kAXErrorNoValue;
      if (options & kAXCopyMultipleAttributeOptionStopOnError) {
        result = code;
        break;
      }
      value = reinterpret_cast<CFTypeRef>(AXValueCreateAXError(code));
    }
    list.push_back(value);
  }
  if (result == kAXErrorSuccess) *values = CFArrayCreate(list);
  for (CFTypeRef entry : list) CFRelease(entry);
  return result;
}

class DesktopBackend final : public HMBackend {
 public:
  const char* name() const override { return "desktop"; }

  // The desktop has no prompt: the user switches accessibility on.
  bool isProcessTrusted(bool) override { return AccessibilityEnabled(); }
  AXError copyAttributeValue(AXUIElementRef element, std::string_view attribute, CFTypeRef* value) override {
    return CopyAttribute(element, attribute, value);
  }
  AXError copyMultipleAttributeValues(AXUIElementRef element, std::span<const std::string_view> attributes,
                                      uint32_t options, CFArrayRef* values) override {
    return copyEachAttribute(element, attributes, options, values);
  }
  AXError copyActionNames(AXUIElementRef element, CFArrayRef* names) override {
    return CopyActionNames(element, names);
  }
  AXError performAction(AXUIElementRef element, std::string_view action) override {
    return PerformAction(element, action);
  }
  void setMessagingTimeout(float seconds) override { SetMessagingTimeout(seconds); }
  AXError observerCreate(pid_t pid, AXObserverCallback callback, AXObserverRef* out) override {
    return ObserverCreate(pid, callback, out);
  }
  AXError observerAdd(AXObserverRef observer, AXUIElementRef element, std::string_view notification,
                      void* refcon) override {
    return ObserverAdd(observer, element, notification, refcon);
  }
  AXError observerRemove(AXObserverRef observer, AXUIElementRef element,
                         std::string_view notification) override {
    return ObserverRemove(observer, element, notification);
  }
  CFRunLoopSourceRef observerSource(AXObserverRef observer) override { return ObserverSource(observer); }

  // The notification server is the one application the desktop lists.
  std::vector<HMRunningApplication> runningApplications() override {
    std::vector<HMRunningApplication> listed;
    if (auto server = NotificationCenterApplication()) listed.push_back(std::move(*server));
    return listed;
  }
  // The desktop's notification server is nobody's to restart: a signal would
  // only end it and lose what it shows.
  bool maySignal(const HMRunningApplication& application) override {
    return application.bundleIdentifier() != std::optional<std::string>(kHMNotificationCenterBundleIdentifier);
  }

  std::optional<HMServerCloseAll> closeAllWithoutTree(const std::string& stateDirectory) override {
    auto server = CurrentNotificationServer();
    if (!server) return std::nullopt;
    std::string program = server->program;
    if (program.empty()) program = server->name.empty() ? server->uniqueName : server->name;
    // Where no tree offers a pressable close control, the protocol closes.
    if (auto route = RouteByNumber(*server)) {
      const std::string path = stateDirectory + "/notification-numbers";
      // The previous run closed every number up to its own.
      const uint32_t stored = StoredNumber(path, route->destination);
      CloseByNumberOutcome outcome =
          CloseByNumber(route->destination, route->poster, stored ? stored + 1 : 1);
      if (outcome.offered) StoreNumber(path, route->destination, outcome.last);
      // Silent after the closes: what it confirmed is all that is known.
      const HMServerEnd end = outcome.broken                          ? HMServerEnd::incomplete
                              : outcome.confirmed && outcome.answered ? HMServerEnd::cleared
                                                                      : HMServerEnd::unavailable;
      HMServerCloseAll closed{route->server, outcome.closed, outcome.closed, 0, end};
      if (!outcome.offered && outcome.answered) closed.end = HMServerEnd::cannotClear;
      if (route->appNotifications && closed.end != HMServerEnd::unavailable) {
        // GNOME Shell has no tree to fall back on.
        const AppNotificationsOutcome apps =
            RemoveAppNotifications(route->destination, SavedNotificationsPath());
        closed.before += apps.before;
        closed.closed += apps.closed;
        closed.remaining += apps.remaining;
        if (!apps.readable) closed.end = HMServerEnd::cannotClear;
        return closed;
      }
      if (outcome.offered || !outcome.answered) return closed;
    }
    // A server with a tree is cleared through it, control by control.
    if (NotificationCenterApplication()) return std::nullopt;
    CloseAllOutcome outcome = CloseAllWithoutTree(*server);
    if (outcome.offered) {
      return HMServerCloseAll{program, outcome.before, outcome.closed, outcome.remaining,
                              outcome.answered ? HMServerEnd::cleared : HMServerEnd::unavailable};
    }
    if (!ServerAnswers(server->uniqueName)) return HMServerCloseAll{program, 0, 0, 0, HMServerEnd::unavailable};
    // With accessibility off its tree may be only hidden: the run asks for the switch.
    if (!AccessibilityEnabled()) return std::nullopt;
    // Present, with neither a tree nor a request that clears it: nothing
    // tells how many it shows.
    return HMServerCloseAll{program, 0, 0, 0, HMServerEnd::cannotClear};
  }
  bool notificationServerLost(const HMRunningApplication& server) override {
    return ServerLost(server.processIdentifier());
  }
  // A desktop's notification server hides nothing, and nobody would start it again.
  bool notificationCenterRestartRepresents() override { return false; }
  std::vector<std::string> systemCloseWords() override { return ServerCloseWords(); }
  std::string notificationServerNote() override { return ServerNote(); }
  std::optional<HMDesktopAccessibilitySwitch> desktopAccessibility() override {
    return HMDesktopAccessibilitySwitch{AccessibilityBusAnswers(), AccessibilitySwitchOn()};
  }

  void requestNotificationAuthorization(const std::optional<std::string>& bundleIdentifier, unsigned,
                                        HMNotificationAuthorizationCompletion completion) override {
    if (!completion) return;
    std::optional<std::string> refusal = NotificationsRefusal(bundleIdentifier);
    // Completions come on a thread of the service's own, as the interface
    // says; detached, since the caller need not wait for its answer.
    std::thread([refusal, completion = std::move(completion)] { completion(!refusal, refusal); }).detach();
  }
  // Shown before returning, so the caller may exit at once; only the
  // completion comes later.
  void addNotificationRequest(const HMNotificationRequest& request,
                              HMNotificationAddCompletion completion) override {
    std::optional<std::string> error = Notify(request);
    if (!completion) return;
    // Detached: the notification is already shown; only the answer is late.
    std::thread([error, completion = std::move(completion)] { completion(error); }).detach();
  }
};

}  // namespace

}  // namespace hmdesktop

HMBackend& HMDesktopBackend() {
  static hmdesktop::DesktopBackend backend;
  return backend;
}
