#include "engine/OverflowDrain.h"

#include <algorithm>
#include <csignal>
#include <map>
#include <optional>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ax/AXHelpers.h"
#include "engine/Cancellation.h"
#include "engine/DismissResult.h"
#include "engine/RunObserver.h"
#include "platform/NotificationCenterStrings.h"
#include "platform/RunLoop.h"
#include "platform/RunningApplications.h"
#include "logs/Log.h"

namespace {

constexpr std::chrono::milliseconds kCancellationSlice{50};
using Clock = std::chrono::steady_clock;

// Launches of a new Notification Center, seen as the workspace announces
// them. The watch is served on a thread of its own: the run's thread may be
// serving a loop that must not run inside a dismiss (the daemon's).
class LaunchWaiter {
 public:
  explicit LaunchWaiter(pid_t old) : old_(old) {
    std::unique_lock lock(mutex_);
    try {
      thread_ = std::thread([this] { serve(); });
    } catch (...) {
      return;  // no watch: the polls alone find the new instance
    }
    changed_.wait(lock, [this] { return ready_; });
  }
  ~LaunchWaiter() {
    if (!thread_.joinable()) return;
    CFRunLoopRef loop = nullptr;
    {
      std::lock_guard lock(mutex_);
      loop = loop_;
    }
    // The stop is set inside the loop's next turn: its thread leaves the
    // loop (and the loop goes) only after this work ran, never while it is
    // being posted. Posted work is never lost.
    if (loop) {
      HMRunLoopPerform(loop, [this] {
        {
          std::lock_guard lock(mutex_);
          stopping_ = true;
        }
        CFRunLoopStop(CFRunLoopGetCurrent());
      });
    }
    thread_.join();
  }
  LaunchWaiter(const LaunchWaiter&) = delete;
  LaunchWaiter& operator=(const LaunchWaiter&) = delete;

  // Waits until a launch is seen or until; true when one was. Each launch
  // ends one wait only.
  bool waitUntil(Clock::time_point until) {
    std::unique_lock lock(mutex_);
    const bool seen = changed_.wait_until(lock, until, [this] { return launched_; });
    launched_ = false;
    return seen;
  }

 private:
  void serve() {
    HMApplicationLaunchWatch watch([this](const HMRunningApplication& app) {
      if (app.bundleIdentifier() != kHMNotificationCenterBundleIdentifier || app.processIdentifier() == old_)
        return;
      std::lock_guard lock(mutex_);
      launched_ = true;
      changed_.notify_all();
    });
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
      if (watch.source()) {
        loop_ = CFRunLoopGetCurrent();
        CFRunLoopAddSource(loop_, watch.source(), kCFRunLoopDefaultMode);
      }
      changed_.notify_all();
      if (!loop_) return;
    }
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
      }
      CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0);
    }
    CFRunLoopRemoveSource(loop_, watch.source(), kCFRunLoopDefaultMode);
  }

  const pid_t old_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  bool launched_ = false;
  bool stopping_ = false;
  CFRunLoopRef loop_ = nullptr;
  std::thread thread_;
};

std::string appPart(const std::string& description) {
  const size_t comma = description.find(", ");
  return comma == std::string::npos ? description : description.substr(0, comma);
}

}  // namespace

HMDrainStep HMNextDrainStep(int64_t status, int64_t maxAlertsPerApp, int64_t drainsSoFar,
                            std::chrono::steady_clock::duration drainingFor) {
  if (status != HMDismissStatusSuccess || maxAlertsPerApp < kHMDrainThreshold) return HMDrainStep::done;
  if (drainsSoFar >= kHMDrainRestartLimit || drainingFor >= kHMDrainTimeLimit) return HMDrainStep::bounded;
  return HMDrainStep::drain;
}

bool HMShouldRunOverflowDrain(int64_t status, int64_t maxAlertsPerApp, int64_t drainsSoFar) {
  return HMNextDrainStep(status, maxAlertsPerApp, drainsSoFar, {}) == HMDrainStep::drain;
}

namespace {

int64_t mostPerApp(const std::vector<std::string>& names, const std::vector<int64_t>& weights) {
  std::map<std::string, uint64_t> counts;
  for (size_t i = 0; i < names.size(); ++i)
    counts[names[i]] += i < weights.size() ? static_cast<uint64_t>(std::max<int64_t>(weights[i], 0)) : 1;
  uint64_t most = 0;
  std::string entries;
  for (const auto& [name, count] : counts) {
    most = std::max(most, count);
    if (!entries.empty()) entries.push_back(' ');
    entries += HMFormat("%@=%lu", name.empty() ? std::string("?") : name, count);
  }
  if (!counts.empty()) HMAppendDiagnostics("alerts per app %@", entries);
  return static_cast<int64_t>(most);
}

}  // namespace

int64_t HMMaxNotificationsPerApp(const HMNotificationScan& scan) {
  std::vector<std::string> names;
  std::vector<int64_t> weights;
  names.reserve(scan.notifications.size());
  weights.reserve(scan.notifications.size());
  for (const HMScannedNotification& notification : scan.notifications) {
    names.push_back(appPart(notification.description));
    weights.push_back(notification.count);
  }
  return mostPerApp(names, weights);
}

pid_t HMRestartNotificationCenter(pid_t old, const std::optional<HMRunningApplication>& oldApplication) {
  // Watching before the signal: the new instance may register at once.
  LaunchWaiter launches(old);
  if (oldApplication) HMSignalApplication(*oldApplication, SIGTERM);
  auto pollEnd = Clock::now();
  for (int poll = 0; poll < kHMRestartPolls; ++poll) {
    // Each poll ends early when the launch is announced; the polls stay as
    // the bound (and as the way to see it without a watch).
    pollEnd += kHMRestartPollInterval;
    launches.waitUntil(pollEnd);
    // A stop request is seen within one poll.
    if (HMDismissRunsCancelled()) return 0;
    if (poll == kHMRestartKillPoll && oldApplication) HMSignalApplication(*oldApplication, SIGKILL);
    for (const HMRunningApplication& app :
         HMRunningApplicationsWithBundleIdentifier(kHMNotificationCenterBundleIdentifier)) {
      if (app.processIdentifier() != old && !app.isTerminated()) return app.processIdentifier();
    }
  }
  return 0;
}

int64_t HMWaitForStableCount(const std::function<int64_t()>& count, std::chrono::milliseconds interval,
                             int polls) {
  int64_t previous = -1;
  int64_t last = 0;
  for (int poll = 0; poll < polls; ++poll) {
    if (!HMSleepUnlessCancelled(interval)) break;
    last = count();
    HMReportProgress(last);
    if (poll >= 1 && last == previous) return last;
    previous = last;
  }
  return std::max<int64_t>(last, 0);
}

int64_t HMWaitForQuietCount(const HMQuietCountOperations& ops, std::chrono::milliseconds quiet,
                            std::chrono::milliseconds bound) {
  const Clock::time_point end = ops.now() + bound;
  uint64_t seen = 0;
  for (;;) {
    // Nothing announced yet: a late first group must not pass for none.
    const Clock::time_point until = std::min(ops.now() + (seen == 0 ? 2 * quiet : quiet), end);
    const uint64_t events = ops.waitForEvents(seen, until);
    if (HMDismissRunsCancelled()) return 0;
    if (events == seen || ops.now() >= end) break;
    seen = events;
  }
  const int64_t count = std::max<int64_t>(ops.count(), 0);
  HMReportProgress(count);
  return count;
}

int64_t HMWaitForRepresentedAlerts(AXUIElementRef element) {
  auto count = [element] { return static_cast<int64_t>(HMCurrentTargets(element).size()); };
  const HMRunObserver observer(HMElementProcessIdentifier(element));
  if (!observer.watching()) return HMWaitForStableCount(count, kHMRepresentPollInterval, kHMRepresentPolls);
  HMQuietCountOperations ops;
  ops.count = count;
  ops.now = [] { return Clock::now(); };
  ops.waitForEvents = [&observer](uint64_t seen, Clock::time_point until) {
    // In slices, so that a stop request is seen while waiting.
    uint64_t events = seen;
    while (events <= seen && Clock::now() < until && !HMDismissRunsCancelled()) {
      events = observer.waitForEvents(seen, std::min(until, Clock::now() + kCancellationSlice));
    }
    return events;
  };
  return HMWaitForQuietCount(ops, kHMRepresentQuietPeriod, kHMRepresentPollInterval * kHMRepresentPolls);
}
