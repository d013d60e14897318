// Drives the simulated system (hmsim) from a test. Needs a ScratchEnv (for
// HMSIM_ROOT and HM_TMPDIR) that outlives it; the system is stopped in the
// destructor.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/TestSupport.h"

namespace hmtest {

// Runs one hmsim command line in the current (scratch) environment: the one
// way every test and benchmark drives the simulated system.
ProcessResult RunHmsim(const std::vector<std::string>& args, double timeoutSeconds = 60);

class HmSim {
 public:
  HmSim() = default;
  ~HmSim();
  HmSim(const HmSim&) = delete;
  HmSim& operator=(const HmSim&) = delete;

  // Runs "hmsim start" with the scenario (JSON text); the Notification
  // Center pid, or 0 when it did not start (the reason is in lastError()).
  pid_t start(const std::string& scenarioJson = "{}");
  void stop();
  // Delivers a scenario's notifications and windows into the running system.
  bool load(const std::string& scenarioJson);

  nlohmann::json state();
  nlohmann::json tree();
  pid_t ncPid();

  bool trustGrant(const std::string& path);
  bool trustRevoke(const std::string& path);
  bool post(const std::string& app, const std::string& title = "", const std::string& body = "",
            int count = 1, double afterSeconds = 0, const std::string& bundle = "");
  // One notification in the alert style.
  bool postAlert(const std::string& app, const std::string& title, const std::string& body);
  // "hmsim kill-nc --signal KILL|TERM"; the old pid is gone afterwards.
  bool killNc(const std::string& signal = "KILL");

  // Any hmsim command line.
  ProcessResult run(const std::vector<std::string>& args, double timeoutSeconds = 60);
  const std::string& lastError() const { return lastError_; }

  // Writes text to a new file in the scratch directory and returns its path.
  static std::string WriteScratchFile(const std::string& name, const std::string& text);

 private:
  bool started_ = false;
  std::string lastError_;
};

}  // namespace hmtest
