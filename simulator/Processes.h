// hmsim's two background processes: the supervisor, which keeps a
// Notification Center running as launchd does, and Notification Center.
#pragma once

#include <string>

// "hmsim __supervisor": runs until SIGTERM, then ends Notification Center.
int HMRunSupervisor(const std::string& self);
// "hmsim __nc [--restarted]"
int HMRunNotificationCenter(bool restarted);

// The supervisor's pid while it runs (checked against its start time), or 0.
int HMRunningSupervisor();
// The running Notification Center's pid (checked the same way), or 0.
int HMRunningNotificationCenter();
