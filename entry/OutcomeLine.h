#pragma once

#include <string>

#include "engine/DismissResult.h"

// The outcome line of the dismiss modes: "%s|%ld|%ld\n", e.g. "success|3|0\n".
std::string HMOutcomeLine(const HMDismissResult& result);
