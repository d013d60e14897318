// The simulated system's root directory, where the platform stand-ins and
// hmsim meet: $HMSIM_ROOT, or a per-user default.
#pragma once

#include <string>

#include "platform/Files.h"

// The root path (absolute, without a trailing "/"). Created with mode 700
// when missing. Default: $XDG_RUNTIME_DIR/hmsim, else /tmp/hmsim-<uid>.
std::string HMSimRoot();

// A path inside the root: HMSimRoot() + "/" + relative.
std::string HMSimPath(const std::string& relative);
