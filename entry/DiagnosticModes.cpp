// Diagnostic modes.
#include "entry/DiagnosticModes.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "app/DisplayName.h"
#include "ax/AXHelpers.h"
#include "ax/AXObserver.h"
#include "ax/AXRef.h"
#include "engine/DismissWords.h"
#include "engine/NotificationCenterApplication.h"
#include "engine/TargetScan.h"
#include "engine/TextMatching.h"
#include "entry/ElementSummaries.h"
#include "logs/LineText.h"
#include "logs/Log.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/NotificationHost.h"
#include "platform/RunLoop.h"
#include "platform/UserNotifications.h"

// ---- self-check ----

int HMSelfCheck() {
  const bool trusted = HMIsAccessibilityTrusted(false);
  const std::optional<HMRunningApplication> notificationCenter = HMNotificationCenterApplication();
  const pid_t pid = notificationCenter ? notificationCenter->processIdentifier() : 0;
  // Stays 0 when the count is skipped as well as when nothing is found; trusted and the pid on the
  // same line tell the two apart.
  int64_t targets = 0;
  if (trusted && notificationCenter) {
    HMElementRef root = HMApplicationElement(pid);
    if (root) targets = static_cast<int64_t>(HMCurrentTargets(root.get()).size());
  }
  // The words in use come after the documented start; a desktop's server
  // and the route a run takes follow them.
  std::string server = HMNotificationServerNote();
  // The note brings its own separator, so an empty one leaves no blank before the line feed.
  if (!server.empty()) server.insert(0, " ");
  std::fputs(HMFormat("trusted=%s notificationCenterPid=%d targets=%ld %s %s%s\n", trusted ? "true" : "false",
                      pid, targets, HMLaunchContextSummary(), HMDismissWordsSummary(), server)
                 .c_str(),
             stdout);
  std::fflush(stdout);
  // Only trust decides the status: with Notification Center absent the line shows pid 0 and no
  // targets, yet a trusted process still returns 0.
  return trusted ? 0 : 1;
}

namespace {

// Registered twice over by HMObserveNotificationCenter: on the application element and on each
// window it finds at the start.
constexpr std::array<std::string_view, 8> kObservedNotifications = {
    "AXWindowCreated",   "AXCreated",      "AXUIElementDestroyed", "AXLayoutChanged",
    "AXChildrenChanged", "AXValueChanged", "AXTitleChanged",       "AXAnnouncementRequested"};
constexpr size_t kEventDescriptionLimit = 120;

}  // namespace

// ---- observation ----

void HMObserveProbeCallback(AXObserverRef observer, AXUIElementRef element, CFStringRef notification,
                            void* context) {
  (void)observer;
  (void)context;
  const std::string description = HMStringAttribute(element, "AXDescription").value_or("");
  const double now = HMWallClockSeconds();
  const std::string name = HMNotificationName(notification);
  // One event, one line: action names and texts carry line feeds.
  std::string line =
      HMEscapedLineText(HMFormat("%.3f %s %s desc=%s", now, name, HMElementDebugSummary(element),
                                 HMUTF16Prefix(description, kEventDescriptionLimit)));
  // Added after the escaping, so it stays a real line feed and ends the record.
  line.push_back('\n');
  std::fputs(line.c_str(), stdout);
  // Standard output is block-buffered when it goes to a pipe or file; the flush lets a reader see
  // each event as it happens.
  std::fflush(stdout);
}

// Registers first, then lets the run loop deliver events to HMObserveProbeCallback until the time
// is up. The windows are listed once, before the loop runs, so one that opens later gets no
// registration of its own here.
int HMObserveNotificationCenter(double seconds) {
  std::optional<HMRunningApplication> nc = HMNotificationCenterApplication();
  if (!nc) {
    std::fputs("Notification Center is not running\n", stderr);
    return 1;
  }
  const pid_t pid = nc->processIdentifier();
  HMObserverRef observer = HMCreateObserver(pid, HMObserveProbeCallback);
  if (!observer) {
    std::fputs("AXObserverCreate failed\n", stderr);
    return 1;
  }
  HMElementRef root = HMApplicationElement(pid);
  for (std::string_view name : kObservedNotifications) {
    // A failed registration is printed and does not stop the others; 0 is the success code. For
    // the windows below the codes are dropped.
    AXError code = HMObserveNotification(observer.get(), root.get(), name, nullptr);
    std::fputs(HMFormat("register %s -> %d\n", name, code).c_str(), stdout);
  }
  for (const HMElementRef& window : HMNotificationWindows(root.get())) {
    for (std::string_view name : kObservedNotifications) {
      HMObserveNotification(observer.get(), window.get(), name, nullptr);
    }
    std::fputs(
        (HMEscapedLineText(HMFormat("window registered %s", HMElementDebugSummary(window.get()))) + "\n")
            .c_str(),
        stdout);
  }
  // The run loop blocks for the whole observing time, so the registration lines must go out before
  // it starts.
  std::fflush(stdout);

  HMAddObserverToRunLoop(observer.get(), CFRunLoopGetCurrent());
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, seconds);
  // The loop must not keep a source that dies with the observer.
  HMRemoveObserverFromRunLoop(observer.get(), CFRunLoopGetCurrent());
  return 0;
}

// ---- test notifications ----

namespace {

// Bounds two waits, one for the permission and one for the three requests, so the mode can spend
// up to about ten seconds waiting.
constexpr auto kAuthorizationWait = std::chrono::seconds(5);
constexpr unsigned kAlertSoundBadge =
    kHMNotificationOptionAlert | kHMNotificationOptionSound | kHMNotificationOptionBadge;

struct TestNotification {
  const char* body;
};
// The position sets the number, the identifier and the delay of a notification, so a new row is
// posted one second after the last.
constexpr TestNotification kTestNotifications[] = {
    {"If you can see this, HM should be able to dismiss it."},
    {"menu items renamed to say what they do, and the top action now really works"},
    {"reply open options show view menu item clear menu - content words must not block dismissal"},
};

// The answer is shared with the completion, which may come after the wait
// gave up and the call returned.
struct AuthorizationAnswer {
  // Guards the fields below; the completion and the waiting call both take it.
  std::mutex mutex;
  std::condition_variable changed;
  // Tells "no answer yet" from a refusal, since granted is false in both cases.
  bool answered = false;
  bool granted = false;
  std::optional<std::string> error;
};

// The answers to the requests, shared with their completions.
struct AddAnswers {
  std::mutex mutex;
  std::condition_variable changed;
  // Counts refusals too, while taken counts only the accepted requests, so taken never exceeds it.
  // The wait ends on this count; the log reports the other.
  size_t answered = 0;
  int64_t taken = 0;
};

}  // namespace

// Two rounds of request and wait: permission first, then the notifications. Both completions own
// their answer through a shared_ptr copy, so a late one still writes to live memory. Every path
// returns 0; the outcome is found in the log alone.
int HMSendTestNotifications() {
  const HMBundle* bundle = HMMainBundle();
  const std::optional<std::string> bundleIdentifier =
      bundle ? bundle->identifier() : std::optional<std::string>();

  auto answer = std::make_shared<AuthorizationAnswer>();
  HMRequestNotificationAuthorization(bundleIdentifier, kAlertSoundBadge,
                                     [answer](bool granted, std::optional<std::string> error) {
                                       std::lock_guard lock(answer->mutex);
                                       answer->answered = true;
                                       answer->granted = granted;
                                       answer->error = std::move(error);
                                       answer->changed.notify_all();
                                     });
  bool granted = false;
  std::string error = "none";
  {
    std::unique_lock lock(answer->mutex);
    // The predicate is tested under the lock before the first sleep, so an answer that came before
    // this line is not missed, and a spurious wake-up goes back to waiting.
    answer->changed.wait_for(lock, kAuthorizationWait, [&] { return answer->answered; });
    // A timeout counts as a refusal: answered is still false, no error has been stored, and the
    // log line reads permissionGranted=false error=none.
    granted = answer->answered && answer->granted;
    if (answer->error) error = *answer->error;
  }
  if (!granted) {
    HMAppendLog("sendTestNotificationsLaunch scheduled=0 permissionGranted=false error=%@", error);
    return 0;
  }

  // Completions may come after the wait gave up and the process exits: they
  // get the log path as a value instead of reaching for process-wide state.
  const std::string statusLog = HMStatusLogPath();
  const std::string appName = HMAppDisplayName();
  auto added = std::make_shared<AddAnswers>();
  // Counts from 1 so that the delay is never zero: the first pass makes hollowmere-local-test-1,
  // due after 1 second, with the body at index 0.
  for (size_t index = 1; index <= std::size(kTestNotifications); ++index) {
    HMNotificationRequest request;
    request.identifier = HMFormat("hollowmere-local-test-%ld", index);
    request.title = HMFormat("Dismiss test %ld", index);
    request.body = kTestNotifications[index - 1].body;
    request.delaySeconds = static_cast<double>(index);
    request.bundleIdentifier = bundleIdentifier.value_or("");
    request.appName = appName;
    // The identifier is copied into the completion because request ends with this pass of the
    // loop, and the completion may run later.
    HMAddNotificationRequest(request, [statusLog, added, identifier = request.identifier](
                                          std::optional<std::string> failure) {
      // Logged before the lock is taken, so the file write does not hold up the other completions
      // or the waiting call.
      if (failure)
        HMAppendLineToPath(statusLog, HMFormat("sendTestNotifications add failed identifier=%@ error=%@",
                                               identifier, failure->empty() ? "unknown" : *failure));
      std::lock_guard lock(added->mutex);
      ++added->answered;
      if (!failure) ++added->taken;
      added->changed.notify_all();
    });
  }
  // What the service took, as it answered: a refused request is not counted.
  int64_t scheduled = 0;
  {
    std::unique_lock lock(added->mutex);
    // Ends early once all three have answered, whatever the answers were: two taken and one
    // refused give answered 3 and scheduled=2. After a timeout the count is what was taken so far.
    added->changed.wait_for(lock, kAuthorizationWait,
                            [&] { return added->answered == std::size(kTestNotifications); });
    scheduled = added->taken;
  }
  HMAppendLog("sendTestNotificationsLaunch scheduled=%ld permissionGranted=true", scheduled);
  return 0;
}
