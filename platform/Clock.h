// The two clocks: the wall clock for times other processes read as dates
// (due times in files, event stamps), the steady clock for elapsed times and
// due times that a change of the system's time must not move.
#pragma once

#include <chrono>

// Seconds since 1970, with fractions.
double HMWallClockSeconds();

// Seconds on std::chrono::steady_clock, with fractions. On Linux every
// process reads the same clock (since boot), so stamps of two processes
// subtract.
double HMSteadyClockSeconds();

// poll's time-out for a wait until deadline: the milliseconds left, rounded
// up so that the wait does not wake just before it, from 0 to 2^30; -1 (no
// limit) for the steady clock's last time point, which means none.
int HMPollTimeoutUntil(std::chrono::steady_clock::time_point deadline);
