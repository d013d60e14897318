/*
 * Adapts the simulated system to the HMBackend interface: most calls go on unchanged to a matching
 * HMSim function, and questions with no counterpart here get a fixed answer. HMSimBackend hands
 * out one shared instance, whose class holds no state of its own. HMSimulatorRunning works apart
 * from it, comparing the supervisor's recorded pid and start time with the process that has that
 * pid now.
 */
#include "platform/hmsim/SimBackend.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/hmsim/Accessibility.h"
#include "platform/hmsim/Registry.h"
#include "platform/hmsim/SimRoot.h"
#include "platform/hmsim/UserNotifications.h"

namespace {

// Lives in the unnamed namespace, so other code reaches it only as an HMBackend through
// HMSimBackend().
class SimBackend final : public HMBackend {
 public:
  const char* name() const override { return "hmsim"; }

  bool isProcessTrusted(bool prompt) override { return HMSimIsProcessTrusted(prompt); }
  AXError copyAttributeValue(AXUIElementRef element, std::string_view attribute, CFTypeRef* value) override {
    return HMSimCopyAttributeValue(element, attribute, value);
  }
  AXError copyMultipleAttributeValues(AXUIElementRef element, std::span<const std::string_view> attributes,
                                      uint32_t options, CFArrayRef* values) override {
    return HMSimCopyMultipleAttributeValues(element, attributes, options, values);
  }
  AXError copyActionNames(AXUIElementRef element, CFArrayRef* names) override {
    return HMSimCopyActionNames(element, names);
  }
  AXError performAction(AXUIElementRef element, std::string_view action) override {
    return HMSimPerformAction(element, action);
  }
  void setMessagingTimeout(float seconds) override { HMSimSetMessagingTimeout(seconds); }
  AXError observerCreate(pid_t pid, AXObserverCallback callback, AXObserverRef* out) override {
    return HMSimObserverCreate(pid, callback, out);
  }
  AXError observerAdd(AXObserverRef observer, AXUIElementRef element, std::string_view notification,
                      void* refcon) override {
    return HMSimObserverAddNotification(observer, element, notification, refcon);
  }
  AXError observerRemove(AXObserverRef observer, AXUIElementRef element,
                         std::string_view notification) override {
    return HMSimObserverRemoveNotification(observer, element, notification);
  }
  CFRunLoopSourceRef observerSource(AXObserverRef observer) override {
    return HMSimObserverGetRunLoopSource(observer);
  }

  // Listing also deletes the records of ended processes, so this call can change files under the
  // root.
  std::vector<HMRunningApplication> runningApplications() override { return HMSimRegisteredApplications(); }
  bool maySignal(const HMRunningApplication&) override { return true; }

  // Notification Center is read through its tree, and a restart brings back
  // what it kept out of it.
  std::optional<HMServerCloseAll> closeAllWithoutTree(const std::string&) override { return std::nullopt; }
  bool notificationServerLost(const HMRunningApplication&) override { return false; }
  bool notificationCenterRestartRepresents() override { return true; }
  // An empty list and, below, an empty note: this backend has nothing of its own to add to either.
  std::vector<std::string> systemCloseWords() override { return {}; }
  std::string notificationServerNote() override { return {}; }
  // The permission is the trust list.
  std::optional<HMDesktopAccessibilitySwitch> desktopAccessibility() override { return std::nullopt; }

  // The completion runs later on a detached thread, not on the caller's, so it must own or keep
  // alive whatever it touches.
  void requestNotificationAuthorization(const std::optional<std::string>& bundleIdentifier, unsigned options,
                                        HMNotificationAuthorizationCompletion completion) override {
    HMSimRequestNotificationAuthorization(bundleIdentifier, options, std::move(completion));
  }
  // On return the request is already spooled or refused; only the completion comes later, again on
  // another thread.
  void addNotificationRequest(const HMNotificationRequest& request,
                              HMNotificationAddCompletion completion) override {
    HMSimAddNotificationRequest(request, std::move(completion));
  }
};

}  // namespace

// The instance is built at the first call, which the language makes safe for threads arriving
// together, and the reference stays valid until the program exits.
HMBackend& HMSimBackend() {
  static SimBackend backend;
  return backend;
}

bool HMSimulatorRunning() {
  std::ifstream in(HMSimPath("sim/supervisor.json"));
  if (!in) return false;
  // Unparsable text gives a discarded value instead of an exception, and so counts as no
  // supervisor.
  auto doc = nlohmann::json::parse(in, nullptr, false);
  if (!doc.is_object()) return false;
  // A missing pid becomes 0, which is refused below.
  auto pid = doc.value("pid", int64_t{0});
  auto started = doc.value("startTime", uint64_t{0});
  if (pid <= 0) return false;
  // A record left by a supervisor that died names a pid that is gone or reused.
  auto now = HMProcessStartTime(static_cast<pid_t>(pid));
  // The pid alone is not enough: a record of pid 500 started at 1000 does not match a later
  // process 500 started at 9000. An empty start time also gives false.
  return now && *now == started;
}
