// Directories on the file system.
#pragma once

#include <string>

// Creates dir and its missing parents (mkdir -p): the parents with
// parentMode, dir itself with mode, both under the process's umask. True
// when dir is a directory afterwards.
bool HMMakeDirectories(const std::string& dir, unsigned mode, unsigned parentMode);

// Creates dir (and missing parents) with the mode; true when it exists as a
// directory owned by this user afterwards.
[[nodiscard]] bool HMMakePrivateDirectory(const std::string& dir, unsigned mode = 0700);
