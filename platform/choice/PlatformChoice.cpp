#include "platform/PlatformChoice.h"

#include <cstdlib>
#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/RunningApplications.h"
#include "platform/hmsim/SimRoot.h"

HMPlatformKind HMChoosePlatform(std::string_view forced, bool simulatorRunning) {
  if (forced == "hmsim") return HMPlatformKind::hmsim;
  if (forced == "desktop") return HMPlatformKind::desktop;
  return simulatorRunning ? HMPlatformKind::hmsim : HMPlatformKind::desktop;
}

bool HMSimulatorRunning() {
  std::ifstream in(HMSimPath("sim/supervisor.json"));
  if (!in) return false;
  auto doc = nlohmann::json::parse(in, nullptr, false);
  if (!doc.is_object()) return false;
  auto pid = doc.value("pid", int64_t{0});
  auto started = doc.value("startTime", uint64_t{0});
  if (pid <= 0) return false;
  // A record left by a supervisor that died names a pid that is gone or reused.
  auto now = HMProcessStartTime(static_cast<pid_t>(pid));
  return now && *now == started;
}

HMPlatformKind HMCurrentPlatform() {
  static HMPlatformKind kind;
  static std::once_flag once;
  std::call_once(once, [] {
    const char* forced = std::getenv("HM_PLATFORM");
    std::string_view value = forced ? forced : "";
    // The simulator's root is looked at only when nothing forces the choice.
    kind = HMChoosePlatform(value, value != "hmsim" && value != "desktop" && HMSimulatorRunning());
  });
  return kind;
}

const char* HMPlatformName(HMPlatformKind kind) {
  return kind == HMPlatformKind::hmsim ? "hmsim" : "desktop";
}
