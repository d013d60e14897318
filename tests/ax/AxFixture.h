// A scratch simulated system with this test process trusted.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ax/AXHelpers.h"
#include "platform/hmsim/Trust.h"
#include "tests/ax/AxReaders.h"
#include "tests/support/HmSim.h"
#include "tests/support/TestSupport.h"

namespace axtest {

inline std::string SelfPath() { return HMExecutablePathOfProcess(getpid()); }

class AxFixture : public ::testing::Test {
 protected:
  // Starts the system with the scenario and trusts this test executable.
  void StartSim(const std::string& scenario, bool trustSelf = true) {
    if (trustSelf) {
      ASSERT_TRUE(sim.trustGrant(SelfPath()));
    }
    nc = sim.start(scenario);
    ASSERT_GT(nc, 0) << sim.lastError();
    app = HMElementRef::adopt(AXUIElementCreateApplication(nc));
  }

  hmtest::ScratchEnv env;
  hmtest::HmSim sim;
  pid_t nc = 0;
  HMElementRef app;
};

}  // namespace axtest
