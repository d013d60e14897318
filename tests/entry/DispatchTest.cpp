#include "entry/Dispatch.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* name;
  std::vector<std::string> args;  // without the program path
  HMMode mode;
  std::string text = {};
  double seconds = 0.0;
};

const Case kCases[] = {
    {"nothing starts the application", {}, HMMode::application},
    {"unknown arguments are ignored", {"--verbose", "x"}, HMMode::application},
    {"request accessibility", {"--request-accessibility"}, HMMode::requestAccessibility},
    {"daemon beats dismiss-now, before", {"--daemon", "--dismiss-now"}, HMMode::daemon},
    {"daemon beats dismiss-now, after", {"--dismiss-now", "--daemon"}, HMMode::daemon},
    {"request accessibility beats daemon",
     {"--daemon", "--request-accessibility"},
     HMMode::requestAccessibility},
    {"daemon-dismiss is not daemon", {"--daemon-dismiss"}, HMMode::daemonDismiss},
    {"daemon-self-check is not daemon", {"--daemon-self-check"}, HMMode::daemonSelfCheck},
    {"whole elements only",
     {"--daemon=1", "--dismiss", "-dismiss-now", "--DISMISS-NOW"},
     HMMode::application},
    {"self-check beats dismiss-now", {"--dismiss-now", "--self-check"}, HMMode::selfCheck},
    {"send test notifications",
     {"--send-test-notifications", "--dismiss-now"},
     HMMode::sendTestNotifications},
    {"dismiss now", {"--dismiss-now"}, HMMode::dismissNow},
    {"auto-close-match takes its value",
     {"--auto-close-match", "Shortcuts, x"},
     HMMode::autoCloseMatch,
     "Shortcuts, x"},
    {"first value wins", {"--auto-close-match", "a", "--auto-close-match", "b"}, HMMode::autoCloseMatch, "a"},
    {"a value may look like an option",
     {"--auto-close-match", "--dismiss-now"},
     HMMode::autoCloseMatch,
     "--dismiss-now"},
    {"auto-close-match last starts the application", {"--auto-close-match"}, HMMode::application},
    {"auto-close-match last falls through to later rows",
     {"--dismiss-now", "--auto-close-match"},
     HMMode::dismissNow},
    {"close-matching takes its value", {"--close-matching", "Mail"}, HMMode::closeMatching, "Mail"},
    {"auto-close-match beats close-matching",
     {"--close-matching", "a", "--auto-close-match", "b"},
     HMMode::autoCloseMatch,
     "b"},
    {"close-matching last falls through",
     {"--observe-nc", "2", "--close-matching"},
     HMMode::observeNotificationCenter,
     "",
     2.0},
    {"probe without value runs 10 s", {"--auto-close-probe"}, HMMode::autoCloseProbe, "", 10.0},
    {"probe beats observe",
     {"--observe-nc", "3", "--auto-close-probe", "4"},
     HMMode::autoCloseProbe,
     "",
     4.0},
    {"observe 2.5", {"--observe-nc", "2.5"}, HMMode::observeNotificationCenter, "", 2.5},
    {"observe 0 is 10", {"--observe-nc", "0"}, HMMode::observeNotificationCenter, "", 10.0},
    {"observe -5 is 10", {"--observe-nc", "-5"}, HMMode::observeNotificationCenter, "", 10.0},
    {"observe word is 10", {"--observe-nc", "soon"}, HMMode::observeNotificationCenter, "", 10.0},
    {"observe nothing is 10", {"--observe-nc"}, HMMode::observeNotificationCenter, "", 10.0},
    {"observe beats self-check",
     {"--self-check", "--observe-nc", "1"},
     HMMode::observeNotificationCenter,
     "",
     1.0},
    {"launch options fall through", {"--appearance-dark", "--snapshot-windows", "/x"}, HMMode::application},
};

TEST(Dispatch, PicksTheFirstMatchingRow) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"/usr/bin/hollowmere"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    HMDispatch d = HMDispatchForArguments(args);
    EXPECT_EQ(d.mode, c.mode);
    EXPECT_EQ(d.text, c.text);
    EXPECT_DOUBLE_EQ(d.seconds, c.seconds);
  }
}

TEST(Dispatch, ProgramPathIsAnArgumentLikeAnyOther) {
  // The list includes the program path; a program named like an option matches.
  EXPECT_EQ(HMDispatchForArguments({"--dismiss-now"}).mode, HMMode::dismissNow);
}

TEST(Dispatch, SecondsAreReadLeniently) {
  struct SecondsCase {
    std::optional<std::string> value;
    double seconds;
  };
  const SecondsCase cases[] = {
      {std::nullopt, 10.0},
      {"", 10.0},
      {"0", 10.0},
      {"-5", 10.0},
      {"abc", 10.0},
      {"2.5", 2.5},
      {"  3", 3.0},
      {"4s", 4.0},
      {"1e1", 10.0},
      {"0.001", 0.001},
      {"nan", 10.0},
      {"-0.5", 10.0},
      // A day at most: larger values would overflow the run loop's deadline.
      {"86400", 86400.0},
      {"86400.5", 86400.0},
      {"9.3e9", 86400.0},
      {"1e300", 86400.0},
      {"inf", 86400.0},
      {"-inf", 10.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("(none)"));
    EXPECT_DOUBLE_EQ(HMSecondsValue(c.value), c.seconds);
  }
}

}  // namespace
