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

// Creates the state directory (and missing parents) asking for mode 700.
void HMEnsureStateDirectory();
