// One batch of the dismiss run: resolve every target to its control, press
// them all on a small pool of workers, and sort out what succeeded.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/TargetOrdering.h"

inline constexpr size_t kHMBatchPoolWidth = 4;
inline constexpr std::string_view kHMBatchPoolLabel = "org.hollowmere.Hollowmere.actions";

// The input targets whose action answered 0, in input order. Failed targets
// add their progress key (and that of their resolved control) to keys.
// Reports prepared - finished after every finished action, from the workers.
// Writes one diagnostics line.
HMTargetList HMRunDismissBatch(const HMTargetList& targets, HMKeySet& keys);

// The action pool of a batch: perform(i) for every i below prepared, at most
// min(4, prepared) at once on the process's worker pool (the calling thread is one of
// the workers). Stores each code
// and duration in slot i and reports prepared - finished after each one.
void HMRunActionPool(size_t prepared, const std::function<int32_t(size_t)>& perform, int32_t* codes,
                     double* durations);
