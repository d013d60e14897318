#include "engine/OverflowDrain.h"

#include <algorithm>
#include <csignal>
#include <map>
#include <optional>
#include <thread>

#include "ax/AXHelpers.h"
#include "engine/Cancellation.h"
#include "engine/DismissResult.h"
#include "engine/Parallel.h"
#include "logs/Log.h"

namespace {

constexpr size_t kDescriptionReaders = 16;

}  // namespace

bool HMShouldRunOverflowDrain(int64_t status, int64_t maxAlertsPerApp, int64_t drainsSoFar) {
  return drainsSoFar < 1 && status == HMDismissStatusSuccess && maxAlertsPerApp >= kHMDrainThreshold;
}

std::string HMAlertAppName(const HMDismissTarget& target) {
  // The scan's own read of the description, when it made one.
  const std::string description = target.scannedDescription()
                                      ? *target.scannedDescription()
                                      : HMStringAttribute(target.element(), "AXDescription").value_or("");
  const size_t comma = description.find(", ");
  return comma == std::string::npos ? description : description.substr(0, comma);
}

int64_t HMMaxAlertsPerApp(const HMTargetList& targets) {
  // Targets of a scan carry their description; others cost one blocking read
  // each, read side by side. Counted in list order.
  std::vector<std::string> names(targets.size());
  const bool allScanned = std::all_of(targets.begin(), targets.end(),
                                      [](const HMDismissTarget& t) { return t.scannedDescription().has_value(); });
  HMParallelFor(targets.size(), allScanned ? 1 : kDescriptionReaders,
                [&](size_t i) { names[i] = HMAlertAppName(targets[i]); });
  std::map<std::string, uint64_t> counts;
  for (const std::string& name : names) ++counts[name];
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

pid_t HMRestartNotificationCenter(pid_t old) {
  return HMRestartNotificationCenter(old, HMRunningApplicationWithProcessIdentifier(old));
}

pid_t HMRestartNotificationCenter(pid_t old, const std::optional<HMRunningApplication>& oldApplication) {
  if (oldApplication) HMSignalApplication(*oldApplication, SIGTERM);
  for (int poll = 0; poll < kHMRestartPolls; ++poll) {
    if (!HMSleepUnlessCancelled(kHMRestartPollInterval)) return 0;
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

int64_t HMWaitForRepresentedAlerts(AXUIElementRef element) {
  return HMWaitForStableCount(
      [element] { return static_cast<int64_t>(HMCurrentTargets(element).size()); }, kHMRepresentPollInterval,
      kHMRepresentPolls);
}
