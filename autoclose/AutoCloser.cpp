#include "autoclose/AutoCloser.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <unordered_set>

#include "ax/AXHelpers.h"
#include "engine/ControlResolution.h"
#include "engine/DismissRun.h"
#include "engine/NotificationCenterApplication.h"
#include "engine/RunObserver.h"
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

// The pressed notifications of before that went away by after. The others
// of before are left out of both scans, so that one leaving on its own or
// by the user is no credit; a look-alike arriving meanwhile still weighs
// against the pressed ones, as in a dismiss run.
int64_t closedBy(const HMNotificationScan& before,
                 const std::unordered_set<const HMScannedNotification*>& pressed,
                 const HMNotificationScan& after) {
  HMNotificationScan pressedBefore;
  std::unordered_set<AXUIElementRef> others;
  for (const HMScannedNotification& notification : before.notifications) {
    if (pressed.count(&notification))
      pressedBefore.notifications.push_back(notification);
    else if (notification.element)
      others.insert(notification.element.get());
  }
  HMNotificationScan comparable = after;
  std::erase_if(comparable.notifications, [&](const HMScannedNotification& notification) {
    return notification.element && others.count(notification.element.get());
  });
  return HMConfirmedDismissedCount(pressedBefore, comparable);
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
      // Removals tell when a pressed alert has really gone.
      HMObserveNotification(observer_.get(), app_.get(), kHMRemovalNotification, this);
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
    if (app_) {
      HMStopObservingNotification(observer_.get(), app_.get(), kLayoutChanged);
      HMStopObservingNotification(observer_.get(), app_.get(), kHMRemovalNotification);
    }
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
  HMElementRef control = HMElementRef::retain(element);
  if (!action) {
    // An alert that lists no close action of its own has a close button
    // (named only "Close"); never the alert itself, whose press opens its app.
    std::optional<HMDismissTarget> button = HMCloseControlAttributeTarget(element);
    if (!button) button = HMFocusedDismissControlInSubtree(element);
    if (!button || !button->element() || button->element() == element) return;
    control = HMElementRef::retain(button->element());
    action = button->action();
  }
  const std::string app(HMAlertAppPart(description));
  const AXError error = HMPerformAction(control.get(), *action);
  if (error != kAXErrorSuccess) {
    HMAppendLog("auto-close app=%@ error=%d closed=%ld", app, error, closed_);
    return;
  }
  if (countIfGone(element, app)) return;
  pending_.push_back({HMElementRef::retain(element), app});
  if (pending_.size() > kHMAutoCloseHandledLimit) pending_.erase(pending_.begin());
}

bool HMAutoCloser::countIfGone(AXUIElementRef alert, const std::string& app) {
  // An element of a process that went away reads as gone too: only while
  // Notification Center still answers has the alert left.
  const HMElementRef application = HMApplicationElement(HMElementProcessIdentifier(alert));
  if (!HMElementIsGone(alert) || HMElementIsGone(application.get())) return false;
  ++closed_;
  HMAppendLog("auto-close app=%@ error=%d closed=%ld", app, kAXErrorSuccess, closed_);
  return true;
}

void HMAutoCloser::handleRemoval() {
  std::erase_if(pending_,
                [this](const Pending& pending) { return countIfGone(pending.alert.get(), pending.app); });
}

void HMAutoCloseCallback(AXObserverRef observer, AXUIElementRef element, CFStringRef notification,
                         void* context) {
  (void)observer;
  if (!context) return;
  auto* closer = static_cast<HMAutoCloser*>(context);
  if (HMNotificationName(notification) == kHMRemovalNotification) {
    closer->handleRemoval();
  } else if (element) {
    closer->handleLayoutChange(element);
  }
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
  auto matches = [&](std::string_view description) {
    return HMLowercase(description).find(needle) != std::string::npos;
  };
  // Removals are followed as they come, so that a slow one is neither missed
  // nor pressed again by the next pass.
  HMRunObserver observer(nc->processIdentifier());
  int64_t total = 0;
  for (int pass = 0; pass < kCloseMatchingPasses; ++pass) {
    const HMNotificationScan before = HMScanNotificationCenter(app.get());
    observer.mark();
    const uint64_t eventsAtPresses = observer.events();
    const auto pressesStarted = HMRunObserver::Clock::now();
    HMTargetList pressed;
    std::unordered_set<const HMScannedNotification*> pressedNotifications;
    bool groupPressed = false;
    for (const HMDismissTarget& target : before.targets) {
      // A control named only for itself ("Close") is matched by the text of
      // its notification; one press per notification and pass.
      const HMScannedNotification* notification = HMNotificationOfTarget(before, target);
      const std::string description = target.scannedDescription().value_or(
          HMStringAttribute(target.element(), "AXDescription").value_or(""));
      if (!matches(description) && !(notification && matches(notification->description))) continue;
      if (notification && pressedNotifications.count(notification)) continue;
      if (HMPerformAction(target.element(), target.action()) != kAXErrorSuccess) continue;
      pressed.push_back(target);
      if (notification)
        pressedNotifications.insert(notification);
      else
        groupPressed = true;
    }
    // A group control (a stack's, an app's) takes its notifications along:
    // those the text names are the ones to count.
    if (groupPressed) {
      for (const HMScannedNotification& notification : before.notifications)
        if (matches(notification.description)) pressedNotifications.insert(&notification);
    }
    int64_t closed = 0;
    if (!pressed.empty()) {
      const HMNotificationScan after =
          HMWaitForBatchProgress(app.get(), before, observer.watching() ? &observer : nullptr,
                                 eventsAtPresses, pressed, pressesStarted);
      closed = closedBy(before, pressedNotifications, after);
    }
    total += closed;
    if (closed == 0) break;
    std::this_thread::sleep_for(kCloseMatchingPause);
  }
  std::printf("closed_matching=%ld\n", static_cast<long>(total));
  std::fflush(stdout);
  return 0;
}
