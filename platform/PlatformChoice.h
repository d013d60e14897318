// Which system this process works against, chosen once: the simulated one
// (hmsim) or the real desktop session it runs in.
#pragma once

#include <string_view>

enum class HMPlatformKind { hmsim, desktop };

// The rule: HM_PLATFORM "hmsim" or "desktop" forces that one (any other
// value is ignored); otherwise hmsim when its root has a live supervisor,
// else the desktop.
HMPlatformKind HMChoosePlatform(std::string_view forced, bool simulatorRunning);

// The choice for this process, made at the first call and kept.
HMPlatformKind HMCurrentPlatform();

// True when the simulated system's root has a live supervisor.
bool HMSimulatorRunning();

const char* HMPlatformName(HMPlatformKind kind);
