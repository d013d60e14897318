// The simulated system's root directory, where the platform stand-ins and
// hmsim meet: $HMSIM_ROOT, or a per-user default.
#pragma once

#include <string>

// The root path (absolute, without a trailing "/"). Created with mode 700
// when missing. Default: $XDG_RUNTIME_DIR/hmsim, else /tmp/hmsim-<uid>.
std::string HMSimRoot();

// A path inside the root: HMSimRoot() + "/" + relative.
std::string HMSimPath(const std::string& relative);

// Creates dir (and missing parents) with the mode; true when it exists as a
// directory owned by this user afterwards.
bool HMMakePrivateDirectory(const std::string& dir, unsigned mode = 0700);
