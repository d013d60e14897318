// What the status item says about a run: the line its tooltip leads with
// and the mark its icon carries, while the run works and after it ended.
// Pure.
#pragma once

#include <QString>

#include <cstdint>

#include "engine/DismissResult.h"

// The look of the status item, as the status log names it.
enum class HMStatusLook { ready, unavailable, working, outcome };
const char* HMStatusLookName(HMStatusLook look);

// The tooltip's line while a run works: "Clearing notifications…", then
// how many are left as the engine counts them down.
QString HMWorkingLine(int64_t left, bool translated = true);

// The outcome in words a user reads at a glance ("Cleared 32 notifications",
// "Cleared 11, 2 could not be closed", "Nothing to clear", "Notification
// Center is not available"). On a desktop (desktop true) the words name its
// notification server (serverName, "" when none answers) and its
// accessibility switch. translated false gives the English words (for the
// logs).
QString HMOutcomeLine(const HMDismissResult& result, bool desktop, const QString& serverName,
                      bool translated = true);

// The mark the icon carries after the run: the count left while
// notifications remain (kept until the next run), else a short sign shown
// for a moment ("✓" cleared, "0" nothing to clear, "!" could not run).
QString HMOutcomeMark(const HMDismissResult& result);
// Whether the mark stays until the next run (notifications remain).
bool HMOutcomeMarkStays(const HMDismissResult& result);
// How long a passing mark is shown.
inline constexpr int kHMOutcomeMarkMs = 4000;
// The mark while a run works and has counted nothing yet.
QString HMWorkingMark();
