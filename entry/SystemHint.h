// The line the command line adds on standard error when a dismiss found no
// system to work against: what it looked for and how to start it. The
// outcome line itself stays as it is, for scripts.
#pragma once

#include <string>

#include "engine/DismissResult.h"

// What the process saw of the systems it can work against.
struct HMSystemProbe {
  bool desktop = false;             // working against the desktop, not hmsim
  bool forced = false;              // HM_PLATFORM chose the system
  bool simulatorRunning = false;    // hmsim's root has a live supervisor
  bool accessibilityBus = false;    // desktop: an accessibility bus answers
  bool accessibilitySwitch = false; // desktop: assistive technologies are on
  std::string simRoot;              // hmsim's root
  std::string executable;           // this process's real path
};

// One line ending in "\n", or "" when the status is no sign of a missing
// system (success, nothing, failed) or nothing useful can be said.
std::string HMNoSystemHint(HMDismissStatus status, const HMSystemProbe& probe);

// The probe of this process (the platform choice is made if it was not yet).
HMSystemProbe HMProbeSystem();
