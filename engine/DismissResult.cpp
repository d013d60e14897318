/*
 * Names the run statuses and passes progress counts to one process-wide callback, held in a shared
 * pointer that is swapped and loaded atomically.
 */
#include "engine/DismissResult.h"

#include <atomic>

namespace {

// Readers take their own reference, so a callback replaced between runs
// stays alive for a report already under way.
std::shared_ptr<const HMProgressCallback>& progressSlot() {
  // Created on first use, so it does not depend on the order of static initialization.
  static std::shared_ptr<const HMProgressCallback> slot;
  return slot;
}

}  // namespace

const char* HMStatusString(HMDismissStatus status) {
  switch (status) {
    case HMDismissStatusSuccess:
      return "success";
    case HMDismissStatusNothing:
      return "nothing";
    case HMDismissStatusAccessDenied:
      return "accessDenied";
    case HMDismissStatusNotificationCenterUnavailable:
      return "notificationCenterUnavailable";
    default:
      return "failed";
  }
}

void HMSetProgressHandler(HMProgressCallback callback) {
  // An empty callback is stored as null, the same as clearing.
  auto value = callback ? std::make_shared<const HMProgressCallback>(std::move(callback)) : nullptr;
  std::atomic_store(&progressSlot(), value);
}

void HMClearProgressHandler() {
  std::atomic_store(&progressSlot(), std::shared_ptr<const HMProgressCallback>());
}

void HMReportProgress(int64_t count) {
  auto callback = std::atomic_load(&progressSlot());
  // Runs on the reporting thread; batch workers report too, so the callback must stand concurrent
  // calls.
  if (callback && *callback) (*callback)(count < 0 ? 0 : count);
}
