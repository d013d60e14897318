/*
 * Maps the chosen mode to the call that carries it out and hands back the process exit status.
 * Some modes return the status of the function they call, while those that print a result here
 * return 0 whatever the result says. Results go to standard output and advice to standard error,
 * so a script can read the first alone.
 */
#include "entry/Modes.h"

#include <cstdio>
#include <string>

#include "ax/AXHelpers.h"
#include "autoclose/AutoCloseRules.h"
#include "autoclose/AutoCloser.h"
#include "daemon/SocketClient.h"
#include "daemon/TrustedDaemon.h"
#include "engine/DismissRun.h"
#include "entry/ApplicationLoader.h"
#include "entry/DiagnosticModes.h"
#include "entry/SystemHint.h"
#include "logs/Format.h"
#include "entry/Usage.h"

namespace {

int printOutcome(const HMDismissResult& result) {
  std::fputs(HMOutcomeLine(result).c_str(), stdout);
  std::fflush(stdout);
  // The status does not reflect the dismissal: a caller has to read the printed line to learn
  // whether it worked.
  return 0;
}

// The outcome line, and on stderr what was missing when no system was found.
int printOutcomeWithHint(const HMDismissResult& result) {
  printOutcome(result);
  // The system is probed after the outcome line is flushed, so the probe cannot delay that line.
  // It runs even after a success, where the hint comes back empty.
  if (const std::string hint = HMNoSystemHint(result.status, HMProbeSystem()); !hint.empty())
    std::fputs(hint.c_str(), stderr);
  return 0;
}

}  // namespace

int HMRunMode(const HMDispatch& dispatch, int argc, char** argv) {
  (void)argc;
  (void)argv;
  switch (dispatch.mode) {
    case HMMode::requestAccessibility: {
      const int code = HMRequestAccessibility(true);
      // The desktop shows no prompt: tell the user where its switch is.
      if (const std::string how = HMAccessibilityHowToEnable(); code != 0 && !how.empty())
        std::fprintf(stderr, "hollowmere: %s\n", how.c_str());
      // The advice above leaves the status as the request gave it.
      return code;
    }
    case HMMode::daemon:
      return HMRunTrustedDaemon();
    case HMMode::daemonDismiss:
      return printOutcome(HMDismissNotificationsPreferTrustedDaemon());
    case HMMode::daemonSelfCheck:
      return HMLocalDaemonSelfCheck();
    case HMMode::autoCloseMatch:
      // The answer is the printed word; both "match" and "no" exit with 0.
      std::fputs(HMAlertDescriptionMatchesAutoClose(dispatch.text, HMAutoCloseRules(std::nullopt)) ? "match\n"
                                                                                                   : "no\n",
                 stdout);
      std::fflush(stdout);
      return 0;
    case HMMode::closeMatching:
      return HMCloseMatchingAlerts(dispatch.text);
    case HMMode::autoCloseProbe:
      return HMRunAutoCloseProbe(dispatch.seconds);
    case HMMode::observeNotificationCenter:
      return HMObserveNotificationCenter(dispatch.seconds);
    case HMMode::sendTestNotifications:
      return HMSendTestNotifications();
    case HMMode::selfCheck:
      return HMSelfCheck();
    case HMMode::dismissNow:
      return printOutcomeWithHint(HMDismissNotificationsNow());
    case HMMode::help:
      std::fputs(HMUsageText().c_str(), stdout);
      std::fflush(stdout);
      return 0;
    case HMMode::version:
      std::fputs(HMVersionLine().c_str(), stdout);
      std::fflush(stdout);
      return 0;
    case HMMode::application:
      // The second lambda holds argc and argv by reference, so it may be called only while this
      // call is running.
      return HMRunApplicationModule(
          argc, argv, [] { return HMSelfCheck(); },
          [&](const std::string& problem) {
            // The toolkit aborts without a display; say what is wrong instead.
            std::fputs(HMNoDisplayMessage(std::vector<std::string>(argv, argv + argc), problem).c_str(),
                       stderr);
            // Becomes the exit status of the process when there is no display.
            return 1;
          });
  }
  // Not reached: the switch names every mode, and the compiler checks that.
  __builtin_unreachable();
}
