/*
 * Resolves the targets one by one on the calling thread, dropping those with no control or with
 * one already taken, then presses the rest in parallel and tallies the outcome. The lists inputs
 * and resolved and the arrays codes and durations share one index, so a worker writes only its own
 * slot and needs no lock. The slots are read once HMRunActionPool has returned.
 */
#include "engine/DismissBatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <new>

#include "ax/AXHelpers.h"
#include "engine/Cancellation.h"
#include "engine/ControlResolution.h"
#include "engine/DismissResult.h"
#include "engine/Parallel.h"
#include "logs/Log.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

void HMRunActionPool(size_t prepared, const std::function<int32_t(size_t)>& perform, int32_t* codes,
                     double* durations) {
  std::atomic<int64_t> completed{0};
  HMParallelFor(prepared, kHMBatchPoolWidth, [&](size_t i) {
    if (HMDismissRunsCancelled()) {
      // Not pressed: it must not pass for a success.
      codes[i] = kAXErrorCannotComplete;
      durations[i] = 0;
      return;
    }
    const auto start = Clock::now();
    codes[i] = perform(i);
    durations[i] = secondsSince(start);
    // fetch_add returns the count before this press, hence the + 1: with prepared 3 the reports
    // are 2, 1 and 0, though workers may deliver them out of order. Cancelled slots are not
    // counted, so the reports may then stop above 0.
    const int64_t finished = completed.fetch_add(1, std::memory_order_seq_cst) + 1;
    HMReportProgress(static_cast<int64_t>(prepared) - finished);
  });
}

HMTargetList HMRunDismissBatch(const HMTargetList& targets, HMKeySet& keys) {
  double resolutionSeconds = 0;
  HMTargetList inputs;
  HMTargetList resolved;
  std::vector<AXUIElementRef> usedElements;
  for (const HMDismissTarget& target : targets) {
    if (HMDismissRunsCancelled()) break;
    const auto start = Clock::now();
    HMDismissTarget control = HMResolvedTarget(target);
    resolutionSeconds += secondsSince(start);
    if (!control.element()) continue;
    // Several targets can resolve to the same control; the first one keeps it, so a batch does not
    // press it twice.
    const bool used = std::any_of(usedElements.begin(), usedElements.end(), [&](AXUIElementRef element) {
      return HMSameElement(element, control.element());
    });
    if (used) continue;
    usedElements.push_back(control.element());
    inputs.push_back(target);
    resolved.push_back(std::move(control));
  }

  const size_t prepared = inputs.size();
  const size_t slots = std::max<size_t>(prepared, 1);
  // The trailing () zeroes the slots, and 0 is kAXErrorSuccess, so a skipped slot has to be given
  // an error code explicitly.
  std::unique_ptr<int32_t[]> codes(new (std::nothrow) int32_t[slots]());
  std::unique_ptr<double[]> durations(new (std::nothrow) double[slots]());
  if (!codes || !durations) {
    for (const HMDismissTarget& input : inputs) keys.insert(HMProgressIdentityKeyForTarget(input));
    HMAppendDiagnostics("batch preparation allocation failed prepared=%ld", prepared);
    return {};
  }

  const auto wallStart = Clock::now();
  HMRunActionPool(
      prepared, [&](size_t i) { return HMPerformAction(resolved[i].element(), resolved[i].action()); },
      codes.get(), durations.get());
  const double actionWall = secondsSince(wallStart);

  HMTargetList succeeded;
  int64_t clear = 0;
  int64_t close = 0;
  int64_t failed = 0;
  double actionSum = 0;
  for (size_t i = 0; i < prepared; ++i) {
    // Four presses of 50 ms side by side add 200 ms here but only about 50 ms to actionWall.
    actionSum += durations[i];
    if (codes[i] == kAXErrorSuccess) {
      succeeded.push_back(inputs[i]);
      ++(HMTargetUsesClearAction(inputs[i]) ? clear : close);
    } else {
      ++failed;
      // Both keys are barred, since a later scan may offer the resolved control as a target of its
      // own.
      keys.insert(HMProgressIdentityKeyForTarget(inputs[i]));
      keys.insert(HMProgressIdentityKeyForTarget(resolved[i]));
    }
  }
  HMAppendDiagnostics(
      "batch actions eligible=%lu attempted=%lu clear=%ld close=%ld failed=%ld resolutionMs=%ld "
      "actionWallMs=%ld "
      "actionSumMs=%ld",
      targets.size(), succeeded.size(), clear, close, failed, HMMilliseconds(resolutionSeconds),
      HMMilliseconds(actionWall), HMMilliseconds(actionSum));
  return succeeded;
}
