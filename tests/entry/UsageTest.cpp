/*
 * Holds the command line's texts and argument rules to tables of cases: which mode wins when
 * several options are given, what the help lists, which arguments are reported back, and how the
 * message for a missing display reads. The functions are called directly with argument vectors
 * that carry the program name first, so no process is started. The option names are written out
 * here by hand, so renaming a mode means changing these tables too.
 */
#include "entry/Usage.h"

#include <gtest/gtest.h>

#include "entry/Dispatch.h"

namespace {

TEST(Usage, HelpAndVersionComeAfterEveryMode) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    HMMode mode;
  };
  // The winner depends on rank, not position: "--version --help" still gives help, and "--help
  // --dismiss-now" gives dismissNow. Options match as whole, case-sensitive elements, so
  // "--help=1" and "--Help" fall through to the application.
  const Case kCases[] = {
      {"help", {"--help"}, HMMode::help},
      {"version", {"--version"}, HMMode::version},
      {"help before version", {"--version", "--help"}, HMMode::help},
      {"a mode beats help", {"--help", "--dismiss-now"}, HMMode::dismissNow},
      {"a mode beats version", {"--version", "--self-check"}, HMMode::selfCheck},
      {"whole elements only", {"-h", "--Help", "--help=1", "-v"}, HMMode::application},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"hollowmere"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(HMDispatchForArguments(args).mode, c.mode);
  }
}

TEST(Usage, HelpListsEveryModeWithOutputAndExitStatus) {
  const std::string help = HMUsageText();
  struct Row {
    const char* option;
    const char* output;
    const char* exitStatus;
  };
  // The space that ends "--daemon " keeps this row from matching the --daemon-dismiss or
  // --daemon-self-check line, which begin with the same text.
  const Row kRows[] = {
      {"--request-accessibility", "two log lines", "0 trusted, 1 not"},
      {"--daemon ", "serves daemon.sock", "0, 1 when the socket cannot be set up"},
      {"--daemon-dismiss", "outcome line", "0"},
      {"--daemon-self-check", "reachable=true|false status=NAME", "0 when a trusted daemon answered"},
      {"--auto-close-match TEXT", "match or no", "0"},
      {"--close-matching TEXT", "closed_matching=N", "0, 1 without Notification Center or text"},
      {"--auto-close-probe [SECONDS]", "watching, later closed=N", "0, 1 when watching cannot start"},
      {"--observe-nc [SECONDS]", "one line per accessibility event", "0, 1 on failure"},
      {"--self-check", "trusted=...", "0 trusted, 1 not"},
      {"--send-test-notifications", "three notifications", "0"},
      {"--dismiss-now", "outcome line", "0"},
      {"--help", "this table", "0"},
      {"--version", "the version and build number", "0"},
      {"anything else", "the menu-bar application", "0, 1 without a display"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.option);
    // One line per row: option, output and exit status together.
    const size_t at = help.find(std::string("\n") + row.option);
    ASSERT_NE(at, std::string::npos);
    // Cuts out the row without its newlines: with one newline at 10 and the next at 50, it takes
    // 39 characters from 11. If the last row had no newline, substr would stop at the end of the
    // text.
    const std::string line = help.substr(at + 1, help.find('\n', at + 1) - at - 1);
    EXPECT_NE(line.find(row.output), std::string::npos) << line;
    EXPECT_NE(line.find(row.exitStatus), std::string::npos) << line;
  }
}

TEST(Usage, VersionNamesVersionAndBuild) {
  EXPECT_EQ(HMVersionLine(), "Hollowmere " HM_TEST_VERSION " (build " HM_TEST_BUILD_NUMBER ")\n");
}

TEST(Usage, UnexpectedArgumentsAreWhatNoRowOrLaunchOptionTakes) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> unexpected;
  };
  // A value belongs to its option even when it looks like one: "--oops" after --snapshot-windows
  // is taken as the directory. An option that lacks its text is reported with the reason added,
  // not as the bare element.
  const Case kCases[] = {
      {"nothing", {}, {}},
      {"launch options", {"--appearance-dark", "--open-settings", "--snapshot-windows", "/tmp/x"}, {}},
      {"a mistyped mode", {"--dismiss-nwo"}, {"--dismiss-nwo"}},
      {"a mode without dashes", {"dismiss-now"}, {"dismiss-now"}},
      {"the snapshot directory is its value", {"--snapshot-windows", "--oops"}, {}},
      {"a text option without text", {"--close-matching"}, {"--close-matching without TEXT"}},
      {"several", {"-x", "--open-settings", "y"}, {"-x", "y"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"/usr/bin/hollowmere"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(HMUnexpectedArguments(args), c.unexpected);
  }
}

TEST(Usage, NoDisplayMessageIsOneLineNamingTheProblemAndTheModes) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string starts;
  };
  const Case kCases[] = {
      {"no options",
       {"hollowmere"},
       "hollowmere: no display for the menu-bar application (DISPLAY is not set);"},
      {"a mistyped mode",
       {"hollowmere", "--dismis-now"},
       "hollowmere: unknown option \"--dismis-now\"; no display for the menu-bar application (DISPLAY is not "
       "set);"},
      {"two", {"hollowmere", "-a", "b"}, "hollowmere: unknown options \"-a\", \"b\"; no display"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string line = HMNoDisplayMessage(c.args, "DISPLAY is not set");
    // rfind limited to position 0 is a prefix test, so a row may stop early, as "two" does after
    // "no display".
    EXPECT_EQ(line.rfind(c.starts, 0), 0u) << line;
    // The first newline is also the last character, which makes the message exactly one line.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_NE(line.find("command-line modes: --request-accessibility, --daemon,"), std::string::npos);
    EXPECT_NE(line.find("--dismiss-now, --help, --version\n"), std::string::npos);
  }
}

}  // namespace
