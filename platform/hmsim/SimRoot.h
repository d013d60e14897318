// The simulated system's root directory, where the platform stand-ins and
// hmsim meet: $HMSIM_ROOT, or a per-user default.
#pragma once

#include <string>

#include "platform/Files.h"

// The root path (absolute, without a trailing "/"); only computed, nothing
// is created. Default: $XDG_RUNTIME_DIR/hmsim, else /tmp/hmsim-<uid>.
std::string HMSimRoot();

// A path inside the root: HMSimRoot() + "/" + relative.
std::string HMSimPath(const std::string& relative);

// What a writer calls first: makes the root (mode 700) and, unless relative
// is empty, that directory inside it (mode 700). True when both exist as
// this user's directories.
[[nodiscard]] bool HMMakeSimDirectory(const std::string& relative = {});
