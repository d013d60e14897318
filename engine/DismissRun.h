// The top of the engine: one call clears Notification Center as far as it
// can and returns the outcome.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "engine/DismissResult.h"
#include "engine/TargetOrdering.h"

inline constexpr int64_t kHMPassIterationLimit = 64;
inline constexpr std::chrono::milliseconds kHMVerificationDelays[] = {std::chrono::milliseconds(80),
                                                                      std::chrono::milliseconds(320)};

// Checks the permission, finds Notification Center, runs one pass and, when
// one application had 20 or more alerts, the overflow drain with a second
// pass. Blocks the calling thread for the whole run.
HMDismissResult HMDismissNotificationsNow();

// One pass over the application element: scan, order, filter, batch and
// verify until nothing is left, nothing more can be done, or 64 iterations.
// When maxAlertsPerApp is given it receives HMMaxNotificationsPerApp of the first scan.
HMDismissResult HMRunDirectDismiss(AXUIElementRef application, int64_t* maxAlertsPerApp = nullptr);

inline constexpr std::chrono::milliseconds kHMVerificationBound{2000};
inline constexpr std::chrono::milliseconds kHMRemovalSettleGap{20};

class HMRunObserver;

// Rescans after 0.08 s and, when nothing went away yet, after 0.32 s; the
// later scan (targets sorted). With an observer the wait follows the
// removals instead (HMWaitForProgress).
HMNotificationScan HMWaitForBatchProgress(AXUIElementRef application, const HMNotificationScan& before,
                                          const HMRunObserver* observer = nullptr, uint64_t eventsAtBatch = 0,
                                          const HMTargetList& pressed = {},
                                          std::chrono::steady_clock::time_point batchStartedAt = {});

// What the verification wait needs, so its rule can run on any clock.
struct HMProgressWaitOperations {
  using Clock = std::chrono::steady_clock;
  std::function<HMNotificationScan()> scan;
  std::function<int64_t(const HMNotificationScan& before, const HMNotificationScan& after)> removedCount;
  std::function<Clock::time_point()> now;
  // Returns once more than seen events have arrived, or at until; the events
  // by then. Without an observer it only waits until until.
  std::function<uint64_t(uint64_t seen, Clock::time_point until)> waitForEvents;
  bool observing = false;
  // Counted when the batch started: removals may come while it presses.
  uint64_t eventsAtBatch = 0;
  // The elements pressed, and the notifications they were pressed for: once
  // a scan shows none of either, the batch is through (a notification seen
  // while its control left mid-scan is still on its way out).
  std::vector<AXUIElementRef> pressed;
  std::vector<AXUIElementRef> pressedNotifications;
  // When the batch started, and when its first removal arrived (if one has):
  // the last press's removal takes no longer from the wait's start.
  Clock::time_point batchStartedAt;
  std::function<std::optional<Clock::time_point>()> firstRemovalAt;
  // How many of the pressed elements were themselves announced removed since
  // the batch started: once all were, no removal of theirs is still to come.
  std::function<size_t()> pressedAnnouncedRemoved;
  // The same over pressedNotifications, when every press was for one of
  // them: a notification announced removed left with its controls.
  std::function<size_t()> pressedNotificationsAnnouncedRemoved;
};
// The scans at 0.08 s and 0.4 s stay; an event wakes the wait at once, and
// while removals are still coming in it keeps waiting, up to 2 s in all,
// unless every pressed element, or every notification pressed for, has been
// announced removed.
// Returns as soon as a scan shows a removal and no more are coming, or the
// screen is empty; else the last scan.
HMNotificationScan HMWaitForProgress(const HMProgressWaitOperations& operations,
                                     const HMNotificationScan& before);

// How many notifications of before went away by after. Per key (look-alike
// notifications share one), the credit is the smaller of how many fewer
// there are and how many of them are really gone: a failed read can change
// a notification's text for one scan, and a new look-alike can arrive while
// one leaves; neither is a dismissal. Without an element a notification
// counts as gone.
int64_t HMConfirmedDismissedCount(const HMNotificationScan& before, const HMNotificationScan& after);

// The run's outcome once the overflow drain's own is in: its dismissals add
// up, its remaining replaces the first pass's, and a failed drain fails the run.
HMDismissResult HMMergeDrainOutcome(HMDismissResult run, const HMDismissResult& drain);

// Scans that show nothing are looked at this often while their reads fail.
inline constexpr int kHMEmptyScanLooks = 3;

// What a pass does to the tree, so the pass's own rules can run on any
// source of scans and batches.
struct HMPassOperations {
  std::function<HMNotificationScan()> scan;
  // The first scan, when it can tell mid-walk what is pressed first (optional).
  std::function<HMNotificationScan(const HMSettledScan& settled)> settlingScan;
  std::function<HMTargetList(const HMTargetList& eligible, HMKeySet& keys)> batch;
  std::function<HMNotificationScan(const HMNotificationScan& before, const HMTargetList& pressed)>
      waitForProgress;
  // Called just before each batch (for example to count events from then on).
  std::function<void()> batchStarts;
  std::function<int64_t(const HMNotificationScan& firstScan)> maxAlertsPerApp;
  std::function<int64_t(const HMNotificationScan& before, const HMNotificationScan& after)> removedCount;
};
HMDismissResult HMRunDismissPass(const HMPassOperations& operations, int64_t* maxAlertsPerApp);
