// One batch of the dismiss run: resolve every target to its control, press
// them all on a small pool of workers, and sort out what succeeded.
#pragma once

#include <string_view>

#include "engine/TargetOrdering.h"

inline constexpr size_t kHMBatchPoolWidth = 4;
inline constexpr std::string_view kHMBatchPoolLabel = "org.hollowmere.Hollowmere.actions";

// The input targets whose action answered 0, in input order. Failed targets
// add their progress key (and that of their resolved control) to keys.
// Reports prepared - finished after every finished action, from the workers.
// Writes one diagnostics line.
HMTargetList HMRunDismissBatch(const HMTargetList& targets, HMKeySet& keys);
