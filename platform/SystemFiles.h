// Where a system file (an absolute path such as an application's .loctable)
// is read from.
#pragma once

#include <string>

// The path to read: the simulated system's copy when it has one (tests
// install real tables there), else path itself.
std::string HMSystemFilePath(const std::string& path);
