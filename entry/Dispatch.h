// Turns the argument list into the one mode the process runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Arguments.h"

enum class HMMode {
  requestAccessibility,       // "--request-accessibility"
  daemon,                     // "--daemon"
  daemonDismiss,              // "--daemon-dismiss"
  daemonSelfCheck,            // "--daemon-self-check"
  autoCloseMatch,             // "--auto-close-match TEXT"
  closeMatching,              // "--close-matching TEXT"
  autoCloseProbe,             // "--auto-close-probe [SECONDS]"
  observeNotificationCenter,  // "--observe-nc [SECONDS]"
  selfCheck,                  // "--self-check"
  sendTestNotifications,      // "--send-test-notifications"
  dismissNow,                 // "--dismiss-now"
  help,                       // "--help": the mode table
  version,                    // "--version"
  application,                // none of the above
};

struct HMDispatch {
  HMMode mode = HMMode::application;
  std::string text;      // the value of the two text-taking modes
  double seconds = 0.0;  // the seconds of the two observing modes
};

// The first row of the mode table whose test succeeds. The list is the whole
// argument list, program path included; options match whole elements exactly.
HMDispatch HMDispatchForArguments(const std::vector<std::string>& arguments);

// The longest the observing modes run: one day.
inline constexpr double kHMSecondsCeiling = 86400.0;

// The seconds rule: the value read leniently as a decimal number, used when
// greater than 0 (at most kHMSecondsCeiling), otherwise 10.
double HMSecondsValue(const std::optional<std::string>& value);
