// The titles the status item shows during a dismiss run, and the elapsed
// time of a run. Pure.
#pragma once

#include <QString>

#include <cstdint>

// "HM" (personal) or the empty text (product).
QString HMBaseStatusTitle(bool product);
// "HM…" (personal) or the empty text (product): shown when a run starts.
QString HMRunStatusTitle(bool product);
// The title for a progress report: the run title for a count below 1, else
// "<base> <count>" trimmed at both ends ("HM 3", or "3" in the product look).
QString HMProgressTitle(const QString& baseTitle, const QString& runTitle, int64_t count);
// How long Quit waits for a run it cancelled before the process ends
// without the run's outcome (a dismiss the daemon does cannot be stopped).
inline constexpr int kHMQuitGraceMs = 5000;

