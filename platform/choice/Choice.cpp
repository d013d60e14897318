/*
 * Picks the one backend this process works against and hands out its object. The name in
 * HM_PLATFORM is tried first; if no entry bears it, the table is probed in order. HMCurrentBackend
 * does this once and keeps the result, while the sightings probe again on each call.
 */
#include "platform/choice/Choice.h"

#include <cstdlib>

#include "platform/desktop/DesktopBackend.h"
#include "platform/hmsim/SimBackend.h"
#include "platform/hmsim/SimRoot.h"

namespace {

// In the order they are probed; the last one is the fallback.
const HMBackendEntry kBackends[] = {
    {"hmsim", HMSimBackend, HMSimulatorRunning, HMSimRoot},
    {"desktop", HMDesktopBackend, nullptr, nullptr},
};

// The match is exact: "Desktop" finds nothing and gives null.
const HMBackendEntry* forcedEntry(std::string_view forced, std::span<const HMBackendEntry> entries) {
  for (const HMBackendEntry& entry : entries)
    if (forced == entry.name) return &entry;
  return nullptr;
}

// An unset variable becomes an empty name, since a string_view must not be built from a null
// pointer.
std::string_view forcedName() {
  const char* forced = std::getenv("HM_PLATFORM");
  return forced ? forced : "";
}

}  // namespace

// The entries must not be empty, because back() needs one.
const HMBackendEntry& HMChooseBackend(std::string_view forced, std::span<const HMBackendEntry> entries) {
  if (const HMBackendEntry* entry = forcedEntry(forced, entries)) return *entry;
  for (const HMBackendEntry& entry : entries)
    if (!entry.present || entry.present()) return entry;
  return entries.back();
}

HMBackend& HMCurrentBackend() {
  // Made once, on first use, by whichever thread gets here first.
  static HMBackend& backend = HMChooseBackend(forcedName(), kBackends).object();
  return backend;
}

// Probes each entry that has a probe, even when a name is forced.
std::vector<HMBackendSighting> HMBackendSightings() {
  std::vector<HMBackendSighting> sightings;
  for (const HMBackendEntry& entry : kBackends)
    sightings.push_back({entry.name, !entry.present || entry.present(), entry.place ? entry.place() : ""});
  return sightings;
}

bool HMBackendForced() { return forcedEntry(forcedName(), kBackends) != nullptr; }
