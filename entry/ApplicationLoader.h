// Opens the application part (the tray and Qt) and runs it. The part is
// "hollowmere-app.so" beside the executable (the build tree, the bundles'
// Contents/MacOS) or, for a program installed in bin/, ../lib/hollowmere/.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Where the part is looked for, in order, for an executable at executablePath.
std::vector<std::string> HMApplicationModuleCandidates(const std::string& executablePath);

// Runs the tray application from the part. Without a display, noDisplay gets
// the problem and its result is returned; 1 with a message on standard error
// when no part can be opened.
int HMRunApplicationModule(int argc, char** argv, int (*selfCheck)(),
                           const std::function<int(const std::string&)>& noDisplay);
