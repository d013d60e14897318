// Which backend this process works against: the simulated system (hmsim)
// or the real desktop session it runs in. A new backend is one more entry
// in Choice.cpp's table.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/Backend.h"

struct HMBackendEntry {
  const char* name;
  HMBackend& (*object)();
  // True when this backend's system is there; it only reads. Null: the last
  // resort, always there.
  bool (*present)();
  // Where it looks for its system; null: nowhere in particular.
  std::string (*place)();
};

// The rule: a forced name that is an entry's picks it (any other value is
// ignored, and then nothing is probed); otherwise the first entry whose
// system is present, else the last.
const HMBackendEntry& HMChooseBackend(std::string_view forced, std::span<const HMBackendEntry> entries);
