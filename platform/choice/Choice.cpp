#include "platform/choice/Choice.h"

#include <cstdlib>

#include "platform/desktop/DesktopBackend.h"
#include "platform/hmsim/SimBackend.h"

namespace {

// In the order they are probed; the last one is the fallback.
const HMBackendEntry kBackends[] = {
    {"hmsim", HMSimBackend, HMSimulatorRunning},
    {"desktop", HMDesktopBackend, nullptr},
};

}  // namespace

const HMBackendEntry& HMChooseBackend(std::string_view forced, std::span<const HMBackendEntry> entries) {
  for (const HMBackendEntry& entry : entries)
    if (forced == entry.name) return entry;
  for (const HMBackendEntry& entry : entries)
    if (!entry.present || entry.present()) return entry;
  return entries.back();
}

HMBackend& HMCurrentBackend() {
  // Made once, on first use, by whichever thread gets here first.
  static HMBackend& backend = [] () -> HMBackend& {
    const char* forced = std::getenv("HM_PLATFORM");
    return HMChooseBackend(forced ? forced : "", kBackends).object();
  }();
  return backend;
}
