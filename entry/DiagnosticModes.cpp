// Diagnostic modes.
#include "entry/DiagnosticModes.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>

#include "ax/AXHelpers.h"
#include "ax/AXRef.h"
#include "engine/DismissResult.h"
#include "engine/TargetScan.h"
#include "engine/TextMatching.h"
#include "entry/ElementSummaries.h"
#include "entry/Log.h"
#include "platform/RunLoop.h"

// ---- self-check ----

int HMSelfCheck() {
  const bool trusted = HMIsAccessibilityTrusted(false);
  const std::optional<HMRunningApplication> notificationCenter = HMNotificationCenterApplication();
  const pid_t pid = notificationCenter ? notificationCenter->processIdentifier() : 0;
  int64_t targets = 0;
  if (trusted && notificationCenter) {
    HMElementRef root = HMElementRef::adopt(AXUIElementCreateApplication(pid));
    if (root) targets = static_cast<int64_t>(HMCurrentTargets(root.get()).size());
  }
  std::fputs(HMFormat("trusted=%s notificationCenterPid=%d targets=%ld %s\n", trusted ? "true" : "false", pid,
                      targets, HMLaunchContextSummary())
                 .c_str(),
             stdout);
  std::fflush(stdout);
  return trusted ? 0 : 1;
}

namespace {

constexpr std::array<std::string_view, 8> kObservedNotifications = {
    "AXWindowCreated",   "AXCreated",        "AXUIElementDestroyed", "AXLayoutChanged",
    "AXChildrenChanged", "AXValueChanged",   "AXTitleChanged",       "AXAnnouncementRequested"};
constexpr size_t kEventDescriptionLimit = 120;

}  // namespace

// ---- observation ----

void HMObserveProbeCallback(AXObserverRef observer, AXUIElementRef element,
                            CFStringRef notification, void* context) {
  (void)observer;
  (void)context;
  const std::string description = HMStringAttribute(element, "AXDescription").value_or("");
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string name = notification ? CFStringGetUTF8(notification) : std::string();
  std::fputs(HMFormat("%.3f %s %s desc=%s\n", now, name, HMElementDebugSummary(element),
                      HMUTF16Prefix(description, kEventDescriptionLimit))
                 .c_str(),
             stdout);
  std::fflush(stdout);
}

int HMObserveNotificationCenter(double seconds) {
  std::optional<HMRunningApplication> nc = HMNotificationCenterApplication();
  if (!nc) {
    std::fputs("Notification Center is not running\n", stderr);
    return 1;
  }
  const pid_t pid = nc->processIdentifier();
  HMRef<AXObserverRef> observer;
  if (AXObserverCreate(pid, HMObserveProbeCallback, observer.out()) != kAXErrorSuccess ||
      !observer) {
    std::fputs("AXObserverCreate failed\n", stderr);
    return 1;
  }
  HMElementRef root = HMElementRef::adopt(AXUIElementCreateApplication(pid));
  for (std::string_view name : kObservedNotifications) {
    AXError code = AXObserverAddNotification(observer.get(), root.get(), name, nullptr);
    std::fputs(HMFormat("register %s -> %d\n", name, code).c_str(), stdout);
  }
  for (const HMElementRef& window : HMNotificationWindows(root.get())) {
    for (std::string_view name : kObservedNotifications) {
      AXObserverAddNotification(observer.get(), window.get(), name, nullptr);
    }
    std::fputs(HMFormat("window registered %s\n", HMElementDebugSummary(window.get())).c_str(),
               stdout);
  }
  std::fflush(stdout);

  CFRunLoopSourceRef source = AXObserverGetRunLoopSource(observer.get());
  CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode);
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, seconds);
  // The loop must not keep a source that dies with the observer.
  CFRunLoopRemoveSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode);
  return 0;
}

// ---- test notifications ----

int HMSendTestNotifications() {
  // Filled in with the user-notification service.
  return 0;
}
