// The wall clock, for times other processes read (due times, event stamps).
// Elapsed times use std::chrono::steady_clock instead.
#pragma once

// Seconds since 1970, with fractions.
double HMWallClockSeconds();
