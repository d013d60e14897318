// What the application part (a library the program opens at run time, only
// for the tray) offers the program: the command-line roles never map Qt.
#pragma once

#include <optional>
#include <string>

struct HMApplicationModule {
  // Nothing when the toolkit can start; otherwise the problem in a few words
  // (the toolkit would abort without a display).
  std::optional<std::string> (*displayProblem)();
  // Runs the tray application until it quits (HMRunApplication); selfCheck
  // is what its menu's "Run Self-Check" runs, may be null.
  int (*run)(int argc, char** argv, int (*selfCheck)());
};

// The name the program looks up in the opened library.
inline constexpr const char kHMApplicationModuleEntry[] = "HMApplicationModuleEntry";

extern "C" const HMApplicationModule* HMApplicationModuleEntry();
using HMApplicationModuleEntryFunction = const HMApplicationModule* (*)();
