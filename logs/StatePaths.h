// The product flavor and the paths of the state directory and the logs.
#pragma once

#include <string>

// True for the "product" flavor: the bundle's "HMProductFlavor" is exactly
// "product". Read once per process, safely under concurrent first use.
bool HMIsProductFlavor();
// "product" or "personal", for log lines.
const char* HMFlavorName();

// Computed afresh on every call.
std::string HMStateDirectoryPath();
std::string HMStatusLogPath();
std::string HMDiagnosticsLogPath();
// The trusted daemon's socket: the state directory joined with "daemon.sock".
std::string HMLocalSocketPath();

// Makes the state directory private: creates it (and missing parents) with
// mode 700, and tightens an existing one of this user to 700. Refuses (false,
// with the reason in why) a state directory that is a symbolic link, not a
// directory, or owned by another user: its contents would not be ours alone.
[[nodiscard]] bool HMEnsureStateDirectory(std::string* why = nullptr);
