#include "entry/SystemHint.h"

#include <gtest/gtest.h>

#include <string>

#include "ax/AXHelpers.h"
#include "tests/support/HmSim.h"
#include "tests/support/TestSupport.h"

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SystemHint, SaysWhatWasMissingAndHowToStartIt) {
  struct Case {
    const char* name;
    HMDismissStatus status;
    HMSystemProbe probe;
    std::vector<std::string> says;  // empty: no hint at all
    std::vector<std::string> neverSays;
  };
  const HMSystemProbe hmsimDown{false, true, false, false, false, "/r", "/x/hollowmere"};
  const HMSystemProbe hmsimUp{false, false, true, false, false, "/r", "/x/hollowmere"};
  const HMSystemProbe noBus{true, false, false, false, false, "/r", "/x/hollowmere"};
  const HMSystemProbe noBusForced{true, true, false, false, false, "/r", "/x/hollowmere"};
  const HMSystemProbe switchOff{true, false, false, true, false, "/r", "/x/hollowmere"};
  const HMSystemProbe desktopOn{true, false, false, true, true, "/r", "/x/hollowmere"};
  const Case kCases[] = {
      {"no simulator, no accessibility bus", HMDismissStatusAccessDenied, noBus,
       {"no simulated system runs in /r", "no accessibility bus", "hmsim start SCENARIO.json", "at-spi2-core"},
       {}},
      {"the desktop forced: hmsim is not mentioned as missing", HMDismissStatusAccessDenied, noBusForced,
       {"no accessibility bus"},
       {"no simulated system"}},
      {"the switch off", HMDismissStatusAccessDenied, switchOff, {"accessibility is off", kHMDesktopAccessibilityCommand}, {}},
      {"no notification server", HMDismissStatusNotificationCenterUnavailable, desktopOn,
       {"no notification server owns org.freedesktop.Notifications", "hmsim start"},
       {}},
      {"hmsim forced but not running", HMDismissStatusAccessDenied, hmsimDown,
       {"no simulated system runs in /r", "hmsim start SCENARIO.json"},
       {}},
      {"hmsim without the permission", HMDismissStatusAccessDenied, hmsimUp,
       {"hmsim trust grant /x/hollowmere"},
       {}},
      {"hmsim's Notification Center down", HMDismissStatusNotificationCenterUnavailable, hmsimUp,
       {"Notification Center does not answer"},
       {}},
      {"success", HMDismissStatusSuccess, noBus, {}, {}},
      {"nothing", HMDismissStatusNothing, noBus, {}, {}},
      {"failed", HMDismissStatusFailed, noBus, {}, {}},
      {"the desktop works", HMDismissStatusAccessDenied, desktopOn, {}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string hint = HMNoSystemHint(c.status, c.probe);
    if (c.says.empty()) {
      EXPECT_EQ(hint, "");
      continue;
    }
    EXPECT_EQ(hint.rfind("hollowmere: ", 0), 0u) << hint;
    ASSERT_FALSE(hint.empty());
    EXPECT_EQ(hint.find('\n'), hint.size() - 1) << "one line: " << hint;
    for (const std::string& part : c.says) EXPECT_TRUE(Has(hint, part)) << part << " in " << hint;
    for (const std::string& part : c.neverSays) EXPECT_FALSE(Has(hint, part)) << part << " in " << hint;
  }
}

// The built program: the outcome line on stdout unchanged, the hint alone on stderr.
TEST(SystemHint, DismissNowWithoutASystemPrintsItsOutcomeAndOneHintLine) {
  hmtest::ScratchEnv scratch;
  const std::string product = hmtest::ProductExecutable();
  struct Case {
    const char* name;
    const char* platform;  // "" leaves the choice to the program
    const char* says;
  };
  const Case kCases[] = {
      {"no simulator and no accessibility bus", "", "no accessibility bus answers"},
      {"hmsim asked for, none running", "hmsim", "no simulated system runs in"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    hmtest::ProcessResult run = hmtest::RunProcess(
        {product, "--dismiss-now"}, 60, "",
        {{"HM_PLATFORM", c.platform}, {"DBUS_SESSION_BUS_ADDRESS", ""}, {"AT_SPI_BUS_ADDRESS", ""}});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "accessDenied|0|0\n");
    ASSERT_EQ(hmtest::SplitLines(run.err).size(), 1u) << run.err;
    EXPECT_TRUE(Has(run.err, c.says)) << run.err;
    EXPECT_TRUE(Has(run.err, scratch.simRoot())) << run.err;
  }
}

TEST(SystemHint, UntrustedOnHmsimNamesTheGrantAndATrustedRunSaysNothingMore) {
  hmtest::ScratchEnv scratch;
  hmtest::HmSim sim;
  ASSERT_GT(sim.start(R"({"notifications":[{"app":"Mail","bundle":"com.apple.mail","title":"T","count":2}]})"), 0)
      << sim.lastError();
  const std::string product = hmtest::ProductExecutable();
  hmtest::ProcessResult untrusted = hmtest::RunProcess({product, "--dismiss-now"});
  EXPECT_EQ(untrusted.out, "accessDenied|0|0\n");
  EXPECT_TRUE(Has(untrusted.err, "hmsim trust grant ")) << untrusted.err;
  ASSERT_TRUE(sim.trustGrant(product));
  hmtest::ProcessResult trusted = hmtest::RunProcess({product, "--dismiss-now"});
  EXPECT_EQ(trusted.out, "success|2|0\n");
  EXPECT_EQ(trusted.err, "");
}

}  // namespace
