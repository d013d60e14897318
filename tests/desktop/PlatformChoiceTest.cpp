/*
 * Checks how the platform is picked and when a simulator counts as running. The first test hands a
 * forced name and a running flag straight to the rule, without touching any state. The second
 * works out that flag from a supervisor record on disk, written below the simulator root. The
 * scratch environment is set up before any simulator path is built, and the cases overwrite one
 * and the same record in turn.
 */
#include "platform/PlatformChoice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/RunningApplications.h"
#include "platform/hmsim/SimRoot.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(PlatformChoice, Rule) {
  struct Case {
    const char* name;
    const char* forced;
    bool simulatorRunning;
    HMPlatformKind expected;
  };
  // A forced name counts only when it matches exactly: "Desktop" beside a running simulator gives
  // hmsim, the same as no name at all.
  const Case cases[] = {
      {"forced hmsim without a simulator", "hmsim", false, HMPlatformKind::hmsim},
      {"forced desktop beside a simulator", "desktop", true, HMPlatformKind::desktop},
      {"unset with a simulator", "", true, HMPlatformKind::hmsim},
      {"unset without", "", false, HMPlatformKind::desktop},
      {"unknown value is ignored", "macos", true, HMPlatformKind::hmsim},
      {"case matters", "Desktop", true, HMPlatformKind::hmsim},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMChoosePlatform(c.forced, c.simulatorRunning), c.expected);
  }
}

TEST(PlatformChoice, SimulatorRunsOnlyWithALiveSupervisor) {
  hmtest::ScratchEnv scratch;
  std::filesystem::create_directories(HMSimPath("sim"));
  const std::string record = HMSimPath("sim/supervisor.json");
  const uint64_t started = HMProcessStartTime(getpid()).value();
  struct Case {
    const char* name;
    std::string content;
    bool expected;
  };
  const Case cases[] = {
      {"live", "{\"pid\":" + std::to_string(getpid()) + ",\"startTime\":" + std::to_string(started) + "}",
       true},
      {"pid reused",
       "{\"pid\":" + std::to_string(getpid()) + ",\"startTime\":" + std::to_string(started + 1) + "}", false},
      {"no such process", "{\"pid\":999999999,\"startTime\":1}", false},
      {"not json", "supervisor", false},
      {"no pid", "{\"startTime\":1}", false},
  };
  // No record has been written yet, so a missing file has to read as not running.
  EXPECT_FALSE(HMSimulatorRunning());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hmtest::WriteFile(record, c.content);
    EXPECT_EQ(HMSimulatorRunning(), c.expected);
  }
}

}  // namespace
