// The outcome of one dismiss run, the status names and the process-wide
// progress report.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

using HMDismissStatus = int64_t;
inline constexpr HMDismissStatus HMDismissStatusSuccess = 0;
inline constexpr HMDismissStatus HMDismissStatusNothing = 1;
inline constexpr HMDismissStatus HMDismissStatusAccessDenied = 2;
inline constexpr HMDismissStatus HMDismissStatusNotificationCenterUnavailable = 3;
inline constexpr HMDismissStatus HMDismissStatusFailed = 4;

struct HMDismissResult {
  HMDismissStatus status = HMDismissStatusSuccess;
  int64_t dismissed = 0;
  int64_t remaining = 0;
  bool operator==(const HMDismissResult&) const = default;
};

// "success", "nothing", "accessDenied", "notificationCenterUnavailable" or
// "failed"; any value outside 0 to 4 is "failed".
const char* HMStatusString(HMDismissStatus status);

using HMProgressCallback = std::function<void(int64_t)>;
// The process-wide progress slot. Written only while no run is in progress.
void HMSetProgressHandler(HMProgressCallback callback);
void HMClearProgressHandler();
// Hands count (negative counts as 0) to the installed callback, if any.
void HMReportProgress(int64_t count);
