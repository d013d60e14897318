// The process-wide stop request of the dismiss runs. Quitting the
// application makes it; a run looks at it between batches, between the
// actions of a batch and between the reads of a scan, presses nothing more
// once it is made, and ends "failed" with the notifications it had confirmed
// gone. Any thread may make or read it.
#pragma once

#include <chrono>

void HMCancelDismissRuns();
bool HMDismissRunsCancelled();
// Withdraws the request; only while no run is in progress (a process that
// starts runs again after a cancelled one).
void HMResetDismissCancellation();

// Waits for duration, or less when the request is made meanwhile; false
// when the request is made (before or during the wait).
bool HMSleepUnlessCancelled(std::chrono::milliseconds duration);
