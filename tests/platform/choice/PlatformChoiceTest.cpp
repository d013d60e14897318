/*
 * Tests how a platform backend is chosen and when a simulator counts as running. The choice is
 * made over a small table of entries whose probes are counted, which shows both the result and
 * whether a probe was needed. The second test writes supervisor records for real and invented
 * processes and asks after each one.
 */
#include "platform/choice/Choice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/RunningApplications.h"
#include "platform/hmsim/SimBackend.h"
#include "platform/hmsim/SimRoot.h"
#include "tests/support/TestSupport.h"

namespace {

// Entries whose probe tells whether it ran: a forced choice probes nothing.
int gProbes = 0;
// The comma operator counts the call and then returns the answer. The counter is global because
// plain functions like these cannot capture one.
bool present() { return ++gProbes, true; }
bool absent() { return ++gProbes, false; }

TEST(PlatformChoice, Rule) {
  struct Case {
    const char* name;
    const char* forced;
    bool simulatorRunning;
    const char* expected;
    bool probed;
  };
  const Case cases[] = {
      {"forced hmsim without a simulator", "hmsim", false, "hmsim", false},
      {"forced desktop beside a simulator", "desktop", true, "desktop", false},
      {"unset with a simulator", "", true, "hmsim", true},
      {"unset without", "", false, "desktop", true},
      {"unknown value is ignored", "macos", true, "hmsim", true},
      {"case matters", "Desktop", true, "hmsim", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both entries use the same backend, as only the chosen name is compared. The desktop entry
    // has no probe and is the fallback when the simulator's says no.
    const HMBackendEntry entries[] = {
        {"hmsim", HMSimBackend, c.simulatorRunning ? present : absent, nullptr},
        {"desktop", HMSimBackend, nullptr, nullptr},
    };
    // Reset for each case, or an earlier probe would make a forced choice look probed.
    gProbes = 0;
    EXPECT_STREQ(HMChooseBackend(c.forced, entries).name, c.expected);
    EXPECT_EQ(gProbes > 0, c.probed);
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
  // A pid alone is not enough, since the system hands pids out again: the same pid with a start
  // time one higher counts as another process.
  const Case cases[] = {
      {"live", "{\"pid\":" + std::to_string(getpid()) + ",\"startTime\":" + std::to_string(started) + "}",
       true},
      {"pid reused",
       "{\"pid\":" + std::to_string(getpid()) + ",\"startTime\":" + std::to_string(started + 1) + "}", false},
      {"no such process", "{\"pid\":999999999,\"startTime\":1}", false},
      {"not json", "supervisor", false},
      {"no pid", "{\"startTime\":1}", false},
  };
  // Asked before the loop writes the first record, so this covers the case of no record at all.
  EXPECT_FALSE(HMSimulatorRunning());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hmtest::WriteFile(record, c.content);
    EXPECT_EQ(HMSimulatorRunning(), c.expected);
  }
}

}  // namespace
