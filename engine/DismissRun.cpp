#include "engine/DismissRun.h"

#include <algorithm>
#include <thread>
#include <unordered_map>

#include "ax/AXHelpers.h"
#include "engine/Cancellation.h"
#include "engine/DismissBatch.h"
#include "engine/OverflowDrain.h"
#include "engine/Parallel.h"
#include "logs/Log.h"

namespace {

constexpr int64_t kDrainNumber = 0;
// Reads of a vanished target that could not complete are tried this often.
constexpr int kGoneChecks = 3;
constexpr size_t kGoneReaders = 16;

HMDismissResult outcome(HMDismissStatus status, int64_t dismissed, int64_t remaining) {
  return HMDismissResult{status, dismissed, remaining};
}

// The drain's own outcome, or none when the drain ended before a second pass
// could be judged (restart failed, no root element).
std::optional<HMDismissResult> runOverflowDrain(const HMRunningApplication& notificationCenter) {
  const pid_t newPid = HMRestartNotificationCenter(notificationCenter.processIdentifier(), notificationCenter);
  if (newPid < 1) {
    HMAppendDiagnostics("overflow drain restart failed drain=%ld", kDrainNumber);
    return std::nullopt;
  }
  HMElementRef root = HMApplicationElement(newPid);
  if (!root) return std::nullopt;
  const int64_t presented = HMWaitForRepresentedAlerts(root.get());
  HMAppendDiagnostics("overflow drain=%ld newPid=%d presented=%ld", kDrainNumber, newPid, presented);
  if (presented < 1) return outcome(HMDismissStatusNothing, 0, 0);
  return HMRunDirectDismiss(root.get());
}

}  // namespace

HMDismissResult HMRunDismissPass(const HMPassOperations& ops, int64_t* maxAlertsPerApp) {
  HMKeySet keys;
  int64_t dismissed = 0;
  HMTargetList current = ops.scan();
  HMReportProgress(static_cast<int64_t>(current.size()));
  if (maxAlertsPerApp) *maxAlertsPerApp = ops.maxAlertsPerApp(current);

  // A cancelled run reads and presses nothing more: what is not confirmed
  // gone counts as remaining.
  auto cancelled = [&](int64_t iteration, size_t remaining) {
    HMAppendDiagnostics("run cancelled iteration=%ld dismissed=%ld remaining=%lu", iteration, dismissed, remaining);
    return outcome(HMDismissStatusFailed, dismissed, static_cast<int64_t>(remaining));
  };

  for (int64_t iteration = 0;; ++iteration) {
    if (HMDismissRunsCancelled()) return cancelled(iteration, current.size());
    if (iteration == kHMPassIterationLimit) {
      return outcome(HMDismissStatusSuccess, dismissed, static_cast<int64_t>(ops.scan().size()));
    }
    if (current.empty()) {
      // A failed read can hide a notification from one scan; looking again
      // costs little when there is nothing to see.
      current = ops.scan();
      if (current.empty()) {
        return outcome(dismissed > 0 ? HMDismissStatusSuccess : HMDismissStatusNothing, dismissed, 0);
      }
    }
    const HMTargetList sorted = HMSortedTargets(current);
    const HMTargetList eligible = HMTargetsExcludingKeys(sorted, keys);
    HMAppendDiagnostics("attempt iteration=%ld targetCount=%lu eligible=%lu top=%@", iteration, sorted.size(),
                        eligible.size(), HMTopCandidateSummary(eligible.empty() ? sorted : eligible));
    if (eligible.empty()) {
      HMAppendDiagnostics("aborting because all remaining targets were previously ineffective remaining=%ld",
                          sorted.size());
      return outcome(HMDismissStatusFailed, dismissed, static_cast<int64_t>(sorted.size()));
    }
    const HMTargetList succeeded = ops.batch(eligible, keys);
    if (HMDismissRunsCancelled()) return cancelled(iteration, sorted.size());
    if (succeeded.empty()) {
      const int64_t remaining = static_cast<int64_t>(ops.scan().size());
      HMAppendDiagnostics("batch had no successful actions remaining=%ld", remaining);
      return outcome(HMDismissStatusFailed, dismissed, remaining);
    }
    HMTargetList after = ops.waitForProgress(sorted);
    const int64_t removed = ops.removedCount(sorted, after);
    const auto before = static_cast<int64_t>(sorted.size());
    const auto afterCount = static_cast<int64_t>(after.size());
    if (HMDismissRunsCancelled()) {
      dismissed += removed;
      return cancelled(iteration, static_cast<size_t>(before - removed));
    }
    if (removed == 0 && afterCount >= before) {
      for (const HMDismissTarget& target : succeeded) keys.insert(HMProgressIdentityKeyForTarget(target));
      HMAppendDiagnostics("batch made no observable progress attempted=%lu remaining=%lu", succeeded.size(),
                          after.size());
      current = ops.scan();
      if (HMDismissRunsCancelled()) return cancelled(iteration, after.size());
      continue;
    }
    // The plain multiset count is never below before - after; a confirmed
    // count can be (a target missing from after while its element lives),
    // and such a target was not dismissed.
    dismissed += removed;
    HMAppendDiagnostics("batch progress before=%lu after=%lu removed=%ld", sorted.size(), after.size(), removed);
    current = std::move(after);
  }
}

int64_t HMConfirmedRemovedTargetCount(const HMTargetList& before, const HMTargetList& after) {
  std::unordered_map<std::string, int64_t> counted;
  for (const HMDismissTarget& target : after) ++counted[HMLowercase(HMProgressIdentityKeyForTarget(target))];
  std::vector<const HMDismissTarget*> unmatched;
  for (const HMDismissTarget& target : before) {
    auto it = counted.find(HMLowercase(HMProgressIdentityKeyForTarget(target)));
    if (it != counted.end() && it->second > 0) {
      --it->second;
    } else {
      unmatched.push_back(&target);
    }
  }
  std::vector<char> gone(unmatched.size(), 0);
  HMParallelFor(unmatched.size(), kGoneReaders, [&](size_t i) {
    // Once the run is cancelled nothing more is read: unconfirmed counts as alive.
    gone[i] = !HMDismissRunsCancelled() && HMElementIsGone(unmatched[i]->element(), kGoneChecks);
  });
  return std::count(gone.begin(), gone.end(), 1);
}

HMDismissResult HMRunDirectDismiss(AXUIElementRef application, int64_t* maxAlertsPerApp) {
  HMPassOperations ops;
  ops.scan = [application] { return HMCurrentTargets(application); };
  ops.batch = [](const HMTargetList& eligible, HMKeySet& keys) { return HMRunDismissBatch(eligible, keys); };
  ops.waitForProgress = [application](const HMTargetList& before) {
    return HMWaitForBatchProgress(application, before);
  };
  ops.maxAlertsPerApp = [](const HMTargetList& firstScan) { return HMMaxAlertsPerApp(firstScan); };
  ops.removedCount = HMConfirmedRemovedTargetCount;
  return HMRunDismissPass(ops, maxAlertsPerApp);
}

HMTargetList HMWaitForBatchProgress(AXUIElementRef application, const HMTargetList& before) {
  HMTargetList after;
  for (const auto delay : kHMVerificationDelays) {
    if (!HMSleepUnlessCancelled(delay)) return before;  // nothing confirmed
    after = HMSortedTargets(HMCurrentTargets(application));
    if (after.empty() || HMConfirmedRemovedTargetCount(before, after) > 0) return after;
  }
  return after;
}

HMDismissResult HMDismissNotificationsNow() {
  const bool trusted = HMIsAccessibilityTrusted(false);
  HMAppendDiagnostics("dismiss preflight trusted=%@ %@", trusted ? "true" : "false", HMLaunchContextSummary());
  if (!trusted) return outcome(HMDismissStatusAccessDenied, 0, 0);

  const std::optional<HMRunningApplication> notificationCenter = HMNotificationCenterApplication();
  if (!notificationCenter) return outcome(HMDismissStatusNotificationCenterUnavailable, 0, 0);
  HMAppendDiagnostics("notification center pid=%d bundle=%@", notificationCenter->processIdentifier(),
                      notificationCenter->bundleIdentifier().value_or("none"));

  HMElementRef root = HMApplicationElement(notificationCenter->processIdentifier());
  if (!root) return outcome(HMDismissStatusFailed, 0, 0);
  int64_t maxAlertsPerApp = 0;
  HMDismissResult result = HMRunDirectDismiss(root.get(), &maxAlertsPerApp);
  root = HMElementRef();

  if (HMShouldRunOverflowDrain(result.status, maxAlertsPerApp, 0)) {
    if (!HMDismissRunsCancelled()) {
      if (const std::optional<HMDismissResult> drained = runOverflowDrain(*notificationCenter)) {
        result.dismissed += drained->dismissed;
        result.remaining = drained->remaining;
        if (drained->status == HMDismissStatusFailed) result.status = HMDismissStatusFailed;
      }
    }
    // The alerts Notification Center kept hidden were never reached.
    if (HMDismissRunsCancelled()) result.status = HMDismissStatusFailed;
  }
  return result;
}
