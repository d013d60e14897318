// The simulated system as a backend: its accessibility client, registry,
// trust list and Notification Center's spool.
#pragma once

#include "platform/Backend.h"

HMBackend& HMSimBackend();

// True when the simulated system's root has a live supervisor. Only reads.
bool HMSimulatorRunning();
