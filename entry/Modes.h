// Runs the mode the dispatch chose and returns the process exit status.
#pragma once

#include <string>
#include <vector>

#include "engine/DismissResult.h"
#include "entry/Dispatch.h"
#include "entry/OutcomeLine.h"

int HMRunMode(const HMDispatch& dispatch, int argc, char** argv);
