#include "entry/Dispatch.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr double kDefaultSeconds = 10.0;

}  // namespace

double HMSecondsValue(const std::optional<std::string>& value) {
  if (!value) return kDefaultSeconds;
  // strtod is the lenient conversion: leading blanks skipped, the longest
  // numeric prefix taken, 0 when there is none. NaN fails the test below.
  double parsed = std::strtod(value->c_str(), nullptr);
  if (!(parsed > 0.0)) return kDefaultSeconds;
  // "inf", "1e300" or 9.3e9 would overflow a clock's deadline.
  return std::min(parsed, kHMSecondsCeiling);
}

HMDispatch HMDispatchForArguments(const std::vector<std::string>& arguments) {
  struct PresenceRow {
    const char* option;
    HMMode mode;
  };
  static const PresenceRow kFirstRows[] = {
      {"--request-accessibility", HMMode::requestAccessibility},
      {"--daemon", HMMode::daemon},
      {"--daemon-dismiss", HMMode::daemonDismiss},
      {"--daemon-self-check", HMMode::daemonSelfCheck},
  };
  for (const auto& row : kFirstRows) {
    if (HMHasArgument(arguments, row.option)) return {row.mode, {}, 0.0};
  }

  // Text-taking rows are skipped when the option has no value.
  if (auto text = HMArgumentValue(arguments, "--auto-close-match")) {
    return {HMMode::autoCloseMatch, *text, 0.0};
  }
  if (auto text = HMArgumentValue(arguments, "--close-matching")) {
    return {HMMode::closeMatching, *text, 0.0};
  }

  // Seconds-taking rows run with 10 seconds when the value is missing.
  if (HMHasArgument(arguments, "--auto-close-probe")) {
    return {HMMode::autoCloseProbe, {}, HMSecondsValue(HMArgumentValue(arguments, "--auto-close-probe"))};
  }
  if (HMHasArgument(arguments, "--observe-nc")) {
    return {
        HMMode::observeNotificationCenter, {}, HMSecondsValue(HMArgumentValue(arguments, "--observe-nc"))};
  }

  static const PresenceRow kLastRows[] = {
      {"--self-check", HMMode::selfCheck},
      {"--send-test-notifications", HMMode::sendTestNotifications},
      {"--dismiss-now", HMMode::dismissNow},
      // Added after the modes so that no earlier row changes meaning.
      {"--help", HMMode::help},
      {"--version", HMMode::version},
  };
  for (const auto& row : kLastRows) {
    if (HMHasArgument(arguments, row.option)) return {row.mode, {}, 0.0};
  }
  return {HMMode::application, {}, 0.0};
}
