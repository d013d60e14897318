// Runs the mode the dispatch chose and returns the process exit status.
#pragma once

#include <string>
#include <vector>

#include "engine/DismissResult.h"
#include "entry/Dispatch.h"

int HMRunMode(const HMDispatch& dispatch, int argc, char** argv);

// The outcome line of the dismiss modes: "%s|%ld|%ld\n".
std::string HMOutcomeLine(const HMDismissResult& result);
