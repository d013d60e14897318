/*
 * Answers questions about the notification server and accessibility according to the platform
 * chosen for the process. The functions here ask HMDesktopInUse first, which also installs the
 * desktop's application source, so that source is in place before any desktop work starts from
 * here. On the simulated system they return an empty or fixed answer and leave the desktop
 * untouched.
 */
#include "platform/choice/Backend.h"

#include <mutex>

#include "platform/NotificationHost.h"
#include "platform/PlatformChoice.h"
#include "platform/RunningApplications.h"
#include "platform/desktop/DesktopAccessibility.h"
#include "platform/desktop/NotificationServer.h"

namespace {

// The desktop's list has one entry at most: the notification server, when it is present as an
// application.
std::vector<HMRunningApplication> desktopApplications() {
  std::vector<HMRunningApplication> listed;
  if (auto server = hmdesktop::NotificationCenterApplication()) listed.push_back(std::move(*server));
  return listed;
}

// The desktop's notification server is nobody's to restart: a signal would
// only end it and lose what it shows.
bool maySignalOnDesktop(const HMRunningApplication& application) {
  return application.bundleIdentifier() != std::optional<std::string>("com.apple.notificationcenterui");
}

}  // namespace

bool HMDesktopInUse() {
  static std::once_flag once;
  // The source is installed once even when several threads ask first at the same time; the others
  // wait until it is in place.
  std::call_once(once, [] {
    if (HMCurrentPlatform() == HMPlatformKind::desktop)
      HMSetApplicationSource({desktopApplications, maySignalOnDesktop});
  });
  return HMCurrentPlatform() == HMPlatformKind::desktop;
}

const char* HMPlatformInUse() {
  return HMPlatformName(HMDesktopInUse() ? HMPlatformKind::desktop : HMPlatformKind::hmsim);
}

std::optional<HMServerCloseAll> HMCloseAllWithoutTree() {
  if (!HMDesktopInUse()) return std::nullopt;
  auto server = hmdesktop::CurrentNotificationServer();
  // A server with a tree is cleared through it, control by control.
  if (!server || hmdesktop::NotificationCenterApplication()) return std::nullopt;
  hmdesktop::CloseAllOutcome outcome = hmdesktop::CloseAllWithoutTree(*server);
  // No value tells the caller that this way of closing is not available, as opposed to an outcome
  // with zero closed.
  if (!outcome.offered) return std::nullopt;
  std::string name = hmdesktop::ProgramName(server->executable);
  // The program's name is preferred; the server's reported name fills in when the executable gives
  // none.
  return HMServerCloseAll{name.empty() ? server->name : name, outcome.before, outcome.closed,
                          outcome.remaining};
}

bool HMNotificationCenterRestartRepresents() { return !HMDesktopInUse(); }

std::vector<std::string> HMSystemCloseWords() {
  if (!HMDesktopInUse()) return {};
  return hmdesktop::ServerCloseWords();
}

std::string HMNotificationServerNote() { return HMDesktopInUse() ? hmdesktop::ServerNote() : std::string(); }

std::optional<HMDesktopAccessibilitySwitch> HMDesktopAccessibility() {
  if (!HMDesktopInUse()) return std::nullopt;
  return HMDesktopAccessibilitySwitch{hmdesktop::AccessibilityBusAnswers(),
                                      hmdesktop::AccessibilitySwitchOn()};
}
