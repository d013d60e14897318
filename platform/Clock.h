// The two clocks: the wall clock for times other processes read as dates
// (due times in files, event stamps), the steady clock for elapsed times and
// due times that a change of the system's time must not move.
#pragma once

// Seconds since 1970, with fractions.
double HMWallClockSeconds();

// Seconds on std::chrono::steady_clock, with fractions. On Linux every
// process reads the same clock (since boot), so stamps of two processes
// subtract.
double HMSteadyClockSeconds();
