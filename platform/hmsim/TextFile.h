// Whole-file text I/O for the small state files in the simulated root.
#pragma once

#include <string>

// The file's bytes; empty when it cannot be read.
std::string HMReadTextFile(const std::string& path);
// Writes a temporary beside path (mode 600) and renames it over path, so a
// reader sees the old or the new file, never a part.
[[nodiscard]] bool HMWriteTextFileAtomically(const std::string& path, const std::string& text);
