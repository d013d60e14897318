// The simulated system's registry of running applications: the records in
// its root's apps/ directory.
#pragma once

#include <vector>

#include "platform/RunningApplications.h"

// Every live registered application, in registration order; records of
// processes that are gone are removed on the way.
std::vector<HMRunningApplication> HMSimRegisteredApplications();
