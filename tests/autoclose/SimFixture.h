// The simulated Notification Center for the auto-close and diagnostics
// tests: a scratch environment, hmsim on a scenario, trusted processes and
// the logs they write.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ax/AXRef.h"
#include "tests/support/HmSim.h"
#include "tests/support/TestSupport.h"

namespace actest {

// hmsim keeps the order of "actions", so scenarios are built ordered.
using json = nlohmann::ordered_json;

inline const std::string kCustomClose = "Name:Close\nTarget:0x0\nSelector:(null)";

class SimFixture : public ::testing::Test {
 protected:
  // Starts hmsim and trusts this test process and the plain program.
  pid_t startSim(const json& scenario, bool trust = true) {
    const pid_t pid = sim_.start(scenario.dump());
    EXPECT_GT(pid, 0) << sim_.lastError();
    if (trust) {
      EXPECT_TRUE(sim_.trustGrant(std::filesystem::canonical("/proc/self/exe").string()));
      EXPECT_TRUE(sim_.trustGrant(hmtest::PlainExecutable()));
    }
    return pid;
  }
  HMElementRef application() { return HMElementRef::adopt(AXUIElementCreateApplication(sim_.ncPid())); }
  // The first element, breadth-first over every window, with the identifier.
  HMElementRef find(const std::string& identifier);
  // Every element with an identifier, by identifier.
  std::map<std::string, HMElementRef> elementsByIdentifier();

  int64_t journal(const char* key) { return sim_.state()["journal"][key].get<int64_t>(); }
  int64_t calls(const char* key) { return sim_.state()["calls"][key].get<int64_t>(); }
  int64_t remaining() { return sim_.state()["notifications"]["remaining"].get<int64_t>(); }

  // Status-log lines of processes outside a bundle (this one and the plain program).
  std::vector<std::string> plainStatusLog() { return hmtest::SplitLines(hmtest::ReadFile(env_.statusLog())); }
  // The messages of the lines that contain text (time stamps cut off).
  std::vector<std::string> statusMessages(const std::string& text);
  // The last of them, or "" when there is none.
  std::string lastStatus(const std::string& text) {
    auto messages = statusMessages(text);
    return messages.empty() ? std::string() : messages.back();
  }

  hmtest::ProcessResult runPlain(const std::vector<std::string>& args, double timeout = 60,
                                 const hmtest::EnvOverrides& extra = {}) {
    std::vector<std::string> argv = {hmtest::PlainExecutable()};
    argv.insert(argv.end(), args.begin(), args.end());
    return hmtest::RunProcess(argv, timeout, "", extra);
  }

  hmtest::ScratchEnv env_;
  hmtest::HmSim sim_;
};

// An alert of the sonoma layout: subrole, description and actions.
json Alert(const std::string& id, const std::string& description, json actions,
           const std::string& subrole = "AXNotificationCenterAlert");
// A scenario of explicit windows, each holding the given elements.
json WindowScenario(json elements);

}  // namespace actest
