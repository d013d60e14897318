// The top of the engine: one call clears Notification Center as far as it
// can and returns the outcome.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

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
// When maxAlertsPerApp is given it receives HMMaxAlertsPerApp of the first scan.
HMDismissResult HMRunDirectDismiss(AXUIElementRef application, int64_t* maxAlertsPerApp = nullptr);

// Rescans after 0.08 s and, when nothing went away yet, after 0.32 s; the
// sorted later scan.
HMTargetList HMWaitForBatchProgress(AXUIElementRef application, const HMTargetList& before);

// HMRemovedTargetCount, but a target without a counterpart in after counts
// only when its element is really gone: a failed read can change a target's
// text for one scan, and that must not pass for a dismissed notification.
// Targets without an element count as gone.
int64_t HMConfirmedRemovedTargetCount(const HMTargetList& before, const HMTargetList& after);

// What a pass does to the tree, so the pass's own rules can run on any
// source of scans and batches.
struct HMPassOperations {
  std::function<HMTargetList()> scan;
  std::function<HMTargetList(const HMTargetList& eligible, HMKeySet& keys)> batch;
  std::function<HMTargetList(const HMTargetList& before)> waitForProgress;
  std::function<int64_t(const HMTargetList& firstScan)> maxAlertsPerApp;
  std::function<int64_t(const HMTargetList& before, const HMTargetList& after)> removedCount;
};
HMDismissResult HMRunDismissPass(const HMPassOperations& operations, int64_t* maxAlertsPerApp);
