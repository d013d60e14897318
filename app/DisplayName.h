// The name every window, menu and message uses.
#pragma once

#include <string>

// The bundle's "CFBundleDisplayName" when it is a non-empty text, else
// "Hollowmere". Read afresh on every call.
std::string HMAppDisplayName();
