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
    observer_ = HMCreateObserver(pid, HMAutoCloseCallback);
    if (observer_) {
      app_ = HMApplicationElement(pid);
      AXError registered = HMObserveNotification(observer_.get(), app_.get(), kLayoutChanged, this);
      HMAddObserverToRunLoop(observer_.get(), CFRunLoopGetMain());
      pid_ = pid;
      HMAppendLog("auto-close watching pid=%d register=%d", pid_, registered);
      return;
    }
  }
  const std::string_view state = nc ? "present" : "missing";
  HMAppendLog("auto-close start failed nc=%@", state);
}

void HMAutoCloser::stop() {
  if (observer_) {
    HMRemoveObserverFromRunLoop(observer_.get(), CFRunLoopGetMain());
    if (app_) HMStopObservingNotification(observer_.get(), app_.get(), kLayoutChanged);
    observer_ = HMObserverRef();
  }
  app_ = HMElementRef();
  pid_ = 0;
}

void HMAutoCloser::handleLayoutChange(AXUIElementRef element) {
  if (HMStringAttribute(element, "AXSubrole").value_or("") != kAlertSubrole) return;
  const std::string description = HMStringAttribute(element, "AXDescription").value_or("");
  if (!HMAlertDescriptionMatchesAutoClose(description, rules_)) return;
  if (handled_.count(description)) return;
  handled_.insert(description);
  if (handled_.size() > kHMAutoCloseHandledLimit) handled_.clear();

  std::optional<std::string> action = closeAction(HMActionNames(element));
  if (!action) return;
  AXError error = HMPerformAction(element, *action);
  if (error == kAXErrorSuccess) ++closed_;
  HMAppendLog("auto-close app=%@ error=%d closed=%ld", HMAlertAppPart(description), error, closed_);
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
  closer.setRules(HMAutoCloseRules(testRule ? std::optional<std::string_view>(testRule) : std::nullopt));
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
