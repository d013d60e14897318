// What the system around Notification Center offers beyond its tree: which
// system this process works against, and the desktop's notification servers
// that clear themselves or speak their own words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/RunningApplications.h"

// The system this process works against, "hmsim" or "desktop": chosen at the
// first call (HM_PLATFORM, else hmsim when it runs, else the desktop) and kept.
const char* HMPlatformInUse();

// How a server that is cleared without its tree came out of the request.
enum class HMServerEnd {
  cleared,      // it answered: the counts are its own
  cannotClear,  // present and answering, but it offers no way to clear it
  unavailable,  // it stopped answering or gave up its name
  incomplete,   // our side failed before every confirmation was seen: the counts are a part
};

// A notification server without an accessibility tree that closes all its
// notifications on request (a desktop's dunst): what it held, what its
// NotificationClosed signals counted and what it still holds.
struct HMServerCloseAll {
  std::string server;
  int64_t before;
  int64_t closed;
  int64_t remaining;
  HMServerEnd end = HMServerEnd::cleared;
};
// Asks such a server to close everything; none when the system has no such
// server (its Notification Center is read through its tree). What a server
// needs to remember between runs is kept in the state directory.
std::optional<HMServerCloseAll> HMCloseAllWithoutTree(const std::string& stateDirectory);

// Whether the notification server found at the start of a run has since
// stopped answering or given up its name (never on the simulated system,
// whose Notification Center is judged by its tree alone).
bool HMNotificationServerLost(const HMRunningApplication& server);

// Whether restarting Notification Center brings back alerts it kept out of
// its tree (the overflow drain's premise). A desktop's notification server
// hides nothing, and nobody would start it again.
bool HMNotificationCenterRestartRepresents();

// The words the system's notification server itself uses for its close
// control, in English and in its own language (none on the simulated system).
std::vector<std::string> HMSystemCloseWords();

// One diagnostics line about the system's notification server ("" when
// there is nothing to say).
std::string HMNotificationServerNote();

// The desktop's switch for assistive technologies (org.a11y.Status.IsEnabled
// on the session bus), which is all of its accessibility permission.
struct HMDesktopAccessibilitySwitch {
  bool busAnswers;  // an accessibility bus answers in this session
  bool enabled;     // the switch is on
};
// None on the simulated system, whose permission is its trust list.
std::optional<HMDesktopAccessibilitySwitch> HMDesktopAccessibility();
