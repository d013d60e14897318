// The overflow drain: when one application has so many alerts that
// Notification Center keeps some out of its tree, restart Notification
// Center and wait until it shows its alerts again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/TargetScan.h"

inline constexpr int64_t kHMDrainThreshold = 20;
inline constexpr int kHMRestartPolls = 50;
inline constexpr int kHMRestartKillPoll = 25;
inline constexpr std::chrono::milliseconds kHMRestartPollInterval{100};
inline constexpr int kHMRepresentPolls = 16;
inline constexpr std::chrono::milliseconds kHMRepresentPollInterval{300};
// Announcements quiet this long after the last one: the alerts are all back.
// When none came at all, twice this long.
inline constexpr std::chrono::milliseconds kHMRepresentQuietPeriod{300};

// A flood is drained restart after restart, up to this many restarts or
// this long in all.
inline constexpr int64_t kHMDrainRestartLimit = 30;
inline constexpr std::chrono::seconds kHMDrainTimeLimit{60};

enum class HMDrainStep {
  done,     // the last pass showed fewer than the threshold of every app, or did not succeed
  drain,    // restart Notification Center and drain again
  bounded,  // still at the threshold, but the bound is reached: the run fails
};

// What comes after a pass (the first, or a drain's) that ended with status
// and whose first scan showed maxAlertsPerApp notifications of one app.
HMDrainStep HMNextDrainStep(int64_t status, int64_t maxAlertsPerApp, int64_t drainsSoFar,
                            std::chrono::steady_clock::duration drainingFor);
// True when that pass is followed by a drain, timed from its start.
bool HMShouldRunOverflowDrain(int64_t status, int64_t maxAlertsPerApp, int64_t drainsSoFar);

// The largest number of a scan's notifications that share one application
// name (the part of a notification's own "AXDescription" before its first
// ", ", "" when it has none; a stack counts what it holds); writes "alerts
// per app ..." unless the scan has none. A close control's description
// names the control, not the app ("Close"), and a group control is no alert.
int64_t HMMaxNotificationsPerApp(const HMNotificationScan& scan);
// Ends Notification Center (SIGTERM, SIGKILL in poll 25) and waits up to 50
// polls of 0.1 s for a new instance; its pid, or 0. Signals go only to the
// process of the record captured earlier (the one the run found): once the
// old process is gone its pid may belong to someone else, and the record's
// start time keeps every signal from reaching that process. No record, no
// signal; the wait still runs.
pid_t HMRestartNotificationCenter(pid_t old, const std::optional<HMRunningApplication>& oldApplication);
// Counts the targets once the restarted Notification Center's announcements
// (alerts shown, elements gone) have been quiet for 0.3 s after the last one,
// or for 0.6 s when none came; reports the count as progress. The 16 polls
// of 0.3 s stay as the bound, and are the whole rule (until two counts in a
// row agree, each reported) when the new instance cannot be watched.
int64_t HMWaitForRepresentedAlerts(AXUIElementRef element);

// The quiet-period rule over any clock and event source, for the wait above.
struct HMQuietCountOperations {
  using Clock = std::chrono::steady_clock;
  std::function<int64_t()> count;
  std::function<Clock::time_point()> now;
  // Returns once more than seen events have arrived, or at until; the events by then.
  std::function<uint64_t(uint64_t seen, Clock::time_point until)> waitForEvents;
};
int64_t HMWaitForQuietCount(const HMQuietCountOperations& operations, std::chrono::milliseconds quiet,
                            std::chrono::milliseconds bound);

// The polling rule of the wait over any count source, for the wait above.
int64_t HMWaitForStableCount(const std::function<int64_t()>& count, std::chrono::milliseconds interval,
                             int polls);
