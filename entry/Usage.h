// The texts of "--help" and "--version", and the one line printed when the
// menu-bar application has no display to start on. Pure.
#pragma once

#include <string>
#include <vector>

// The mode table: each option with its argument, its output and its exit
// status, then the application's launch options.
std::string HMUsageText();

// "Hollowmere VERSION (build N)" and a line feed.
std::string HMVersionLine();

// The arguments after the program path that are neither an option of the
// mode table nor a launch option (nor the directory after
// "--snapshot-windows"), and text-taking options given without their text.
std::vector<std::string> HMUnexpectedArguments(const std::vector<std::string>& arguments);

// One line: what is wrong (the unexpected arguments, if any, and the display
// problem) and the command-line modes that work without a display.
std::string HMNoDisplayMessage(const std::vector<std::string>& arguments, const std::string& displayProblem);
