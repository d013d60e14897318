// The desktop's assistive-technologies switch is its whole accessibility
// permission: the command line says where it is, and follows it.
#include <algorithm>

#include <gtest/gtest.h>

#include <string>

#include "ax/AXHelpers.h"
#include "tests/platform/desktop/DesktopSession.h"

namespace hmtest {
namespace {

std::string LastLine(const std::string& path, const std::string& needle) {
  std::string found;
  for (const std::string& line : SplitLines(ReadFile(path)))
    if (line.find(needle) != std::string::npos) found = line;
  return found;
}

struct Case {
  const char* name;
  bool on;                // the switch
  bool bus;               // the accessibility bus can be reached
  int exitCode;           // of --request-accessibility
  const char* state;      // desktopAccessibility= in its log lines
  const char* stderrHas;  // "" for nothing on stderr
  const char* outcome;    // of --dismiss-now, with one bubble up
};

const Case kCases[] = {
    {"off", false, true, 1, "off", kHMDesktopAccessibilityCommand, "accessDenied|0|0"},
    {"on", true, true, 0, "on", "", "success|1|0"},
    {"no accessibility bus", true, false, 1, "noBus", "no accessibility bus answers", "accessDenied|0|0"},
};

TEST(DesktopAccessibilitySwitch, TheCommandLineSaysWhereItIsAndFollowsIt) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchEnv scratch;
    DesktopSession session(scratch, "", c.on);
    ASSERT_EQ(session.error(), "");
    ASSERT_TRUE(session.startServer(kMate)) << session.error();
    ASSERT_TRUE(session.post("Lunch", "See you at noon"));
    ASSERT_TRUE(WaitFor([&] { return session.bubbles() == 1; }, 30));
    // An address where nothing listens stands for a session without the bus.
    EnvOverrides extra;
    if (!c.bus) extra.push_back({"AT_SPI_BUS_ADDRESS", "unix:path=" + scratch.path("no-bus")});

    ProcessResult request = session.hollowmere({"--request-accessibility"}, extra);
    EXPECT_EQ(request.exitCode, c.exitCode) << request.err;
    EXPECT_EQ(request.out, "");
    if (*c.stderrHas) {
      EXPECT_NE(request.err.find(c.stderrHas), std::string::npos) << request.err;
    } else {
      EXPECT_EQ(request.err, "");
    }
    EXPECT_EQ(request.err.find("System Settings"), std::string::npos);
    const std::string statusLog = scratch.statusLog();
    const std::string diagnostics = scratch.diagnosticsLog();
    const std::string state = std::string(" desktopAccessibility=") + c.state;
    EXPECT_NE(LastLine(statusLog, "requestAccessibility trusted=").find(state), std::string::npos)
        << ReadFile(statusLog);
    const std::string detail = LastLine(diagnostics, "requestAccessibility trusted=");
    EXPECT_NE(detail.find(state), std::string::npos) << detail;
    EXPECT_EQ(detail.find(" how=") != std::string::npos, c.exitCode != 0) << detail;

    ProcessResult run = session.hollowmere({"--dismiss-now"}, extra);
    EXPECT_EQ(run.out, std::string(c.outcome) + "\n") << run.err;
    EXPECT_EQ(session.bubbles(), c.exitCode == 0 ? 0 : 1);
    // Refused, the outcome line is followed by the same advice as one line on stderr.
    if (*c.stderrHas) {
      EXPECT_NE(run.err.find(c.stderrHas), std::string::npos) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    } else {
      EXPECT_EQ(run.err, "");
    }
  }
}

// Switched on while the server already shows a bubble: the next run clears it.
TEST(DesktopAccessibilitySwitch, TurnedOnLaterTheNextRunClears) {
  ScratchEnv scratch;
  DesktopSession session(scratch, "", false);
  ASSERT_EQ(session.error(), "");
  ASSERT_TRUE(session.startServer(kMate)) << session.error();
  ASSERT_TRUE(session.post("Lunch", "See you at noon"));
  ASSERT_TRUE(WaitFor([&] { return session.bubbles() == 1; }, 30));
  EXPECT_EQ(session.hollowmere({"--dismiss-now"}).out, "accessDenied|0|0\n");
  ASSERT_TRUE(session.setAccessibility(true)) << session.error();
  EXPECT_EQ(session.hollowmere({"--request-accessibility"}).exitCode, 0);
  EXPECT_EQ(session.hollowmere({"--dismiss-now"}).out, "success|1|0\n");
  EXPECT_EQ(session.bubbles(), 0);
}

}  // namespace
}  // namespace hmtest
