#include "autoclose/AutoCloser.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "ax/AXHelpers.h"
#include "engine/DismissResult.h"
#include "engine/TargetScan.h"
#include "engine/TextMatching.h"
#include "logs/Log.h"
#include "platform/RunLoop.h"

namespace {

constexpr const char* kLayoutChanged = "AXLayoutChanged";
constexpr const char* kAlertSubrole = "AXNotificationCenterAlert";
constexpr int kCloseMatchingPasses = 5;
constexpr auto kCloseMatchingPause = std::chrono::milliseconds(400);

// A custom close action ("Name:Close..." in the platform's full form) or the
// standard one, whichever the element lists first.
std::optional<std::string> closeAction(const std::vector<std::string>& actions) {
  for (const std::string& action : actions) {
    if (action.starts_with("Name:Close") || action == "AXClose") return action;
  }
  return std::nullopt;
}

}  // namespace

HMAutoCloser::~HMAutoCloser() { stop(); }

void HMAutoCloser::startForCurrentNotificationCenter() {
  stop();
  std::optional<HMRunningApplication> nc = HMNotificationCenterApplication();
  if (nc) {
    const pid_t pid = nc->processIdentifier();
    _observer = HMCreateObserver(pid, HMAutoCloseCallback);
    if (_observer) {
      _app = HMApplicationElement(pid);
      AXError registered = HMObserveNotification(_observer.get(), _app.get(), kLayoutChanged, this);
      HMAddObserverToRunLoop(_observer.get(), CFRunLoopGetMain());
      _pid = pid;
      HMAppendLog("auto-close watching pid=%d register=%d", _pid, registered);
      return;
    }
  }
  const std::string_view state = nc ? "present" : "missing";
  HMAppendLog("auto-close start failed nc=%@", state);
}

void HMAutoCloser::stop() {
  if (_observer) {
    HMRemoveObserverFromRunLoop(_observer.get(), CFRunLoopGetMain());
    if (_app) HMStopObservingNotification(_observer.get(), _app.get(), kLayoutChanged);
    _observer = HMObserverRef();
  }
  _app = HMElementRef();
  _pid = 0;
}

void HMAutoCloser::handleLayoutChange(AXUIElementRef element) {
  if (HMStringAttribute(element, "AXSubrole").value_or("") != kAlertSubrole) return;
  const std::string description = HMStringAttribute(element, "AXDescription").value_or("");
  if (!HMAlertDescriptionMatchesAutoClose(description, _rules)) return;
  if (_handled.count(description)) return;
  _handled.insert(description);
  if (_handled.size() > kHMAutoCloseHandledLimit) _handled.clear();

  std::optional<std::string> action = closeAction(HMActionNames(element));
  if (!action) return;
  AXError error = HMPerformAction(element, *action);
  if (error == kAXErrorSuccess) ++_closed;
  HMAppendLog("auto-close app=%@ error=%d closed=%ld", HMAlertAppPart(description), error, _closed);
}

void HMAutoCloseCallback(AXObserverRef observer, AXUIElementRef element, CFStringRef notification,
                         void* context) {
  (void)observer;
  (void)notification;
  if (context && element) static_cast<HMAutoCloser*>(context)->handleLayoutChange(element);
}

int HMRunAutoCloseProbe(double seconds) {
  HMAutoCloser closer;
  const char* testRule = std::getenv("HM_AUTO_CLOSE_TEST_RULE");
  closer.setRules(HMAutoCloseRules(testRule ? std::optional<std::string_view>(testRule)
                                            : std::nullopt));
  closer.startForCurrentNotificationCenter();
  if (closer.pid() == 0) return 1;
  std::fputs("watching\n", stdout);
  std::fflush(stdout);
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, seconds);
  std::printf("closed=%ld\n", static_cast<long>(closer.closed()));
  std::fflush(stdout);
  closer.stop();
  return 0;
}

int HMCloseMatchingAlerts(std::string_view text) {
  std::optional<HMRunningApplication> nc = HMNotificationCenterApplication();
  if (!nc || text.empty()) return 1;
  HMElementRef app = HMApplicationElement(nc->processIdentifier());
  const std::string needle = HMLowercase(text);
  int64_t total = 0;
  for (int pass = 0; pass < kCloseMatchingPasses; ++pass) {
    int64_t closed = 0;
    for (const HMDismissTarget& target : HMCurrentTargets(app.get())) {
      const std::string description =
          HMLowercase(HMStringAttribute(target.element(), "AXDescription").value_or(""));
      if (description.find(needle) == std::string::npos) continue;
      if (HMPerformAction(target.element(), target.action()) == kAXErrorSuccess) ++closed;
    }
    total += closed;
    if (closed == 0) break;
    std::this_thread::sleep_for(kCloseMatchingPause);
  }
  std::printf("closed_matching=%ld\n", static_cast<long>(total));
  std::fflush(stdout);
  return 0;
}
