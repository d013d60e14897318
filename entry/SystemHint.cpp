/*
 * Explains a dismissal that found no usable system. HMProbeSystem gathers what this process can
 * see, and HMNoSystemHint turns that and the status into at most one line, reading nothing but its
 * arguments. The checks run from the most basic condition to the most specific, so the line names
 * the first thing to put right.
 */
#include "entry/SystemHint.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "ax/AXHelpers.h"
#include "platform/Backend.h"
#include "platform/NotificationHost.h"

std::string HMNoSystemHint(HMDismissStatus status, const HMSystemProbe& probe) {
  if (status != HMDismissStatusAccessDenied && status != HMDismissStatusNotificationCenterUnavailable) return {};
  const std::string start = "hmsim start SCENARIO.json";
  std::string text;
  if (!probe.desktop) {
    if (!probe.simulatorRunning)
      text = "no simulated system runs in " + probe.simRoot + ": start one with: " + start;
    else if (status == HMDismissStatusAccessDenied)
      text = probe.executable + " is not on hmsim's trust list in " + probe.simRoot +
             ": grant it with: hmsim trust grant " + probe.executable;
    else
      text = "hmsim's Notification Center does not answer in " + probe.simRoot +
             ": its supervisor starts a new one, or run: " + start;
  } else {
    // Unforced, the desktop was chosen because no simulator was found.
    const std::string noSimulator =
        probe.forced ? std::string() : "no simulated system runs in " + probe.simRoot + " and ";
    // The bus comes before the switch, and the server is looked at only when both are fine. Access
    // denied with bus and switch in order matches no branch and leaves text empty.
    if (!probe.accessibilityBus)
      text = noSimulator +
             "no accessibility bus answers in this session: start hmsim with: " + start +
             ", or run in a desktop session with AT-SPI2 (at-spi2-core)";
    else if (!probe.accessibilitySwitch)
      text = noSimulator + "accessibility is off on this desktop: turn on assistive technologies, or run: " +
             kHMDesktopAccessibilityCommand;
    else if (status == HMDismissStatusNotificationCenterUnavailable)
      text = noSimulator +
             "no notification server owns org.freedesktop.Notifications on the session bus: start one "
             "(mate-notification-daemon, notification-daemon, dunst...) or hmsim with: " + start;
  }
  // An empty text must stay empty, without prefix or line feed, because the caller prints whatever
  // is not empty.
  return text.empty() ? text : "hollowmere: " + text + "\n";
}

HMSystemProbe HMProbeSystem() {
  HMSystemProbe probe;
  probe.desktop = std::string_view(HMPlatformInUse()) == "desktop";
  probe.forced = HMBackendForced();
  for (const HMBackendSighting& backend : HMBackendSightings()) {
    // Without an entry of this name, simulatorRunning stays false and simRoot empty.
    if (backend.name != "hmsim") continue;
    probe.simulatorRunning = backend.present;
    probe.simRoot = backend.place;
  }
  // No value leaves both flags false, which the hint for a desktop reports as a missing bus.
  if (const std::optional<HMDesktopAccessibilitySwitch> desktop = HMDesktopAccessibility()) {
    probe.accessibilityBus = desktop->busAnswers;
    probe.accessibilitySwitch = desktop->enabled;
  }
  std::error_code error;
  // With an error_code the call does not throw on an unreadable link; executable is then empty.
  probe.executable = std::filesystem::read_symlink("/proc/self/exe", error).string();
  return probe;
}
