// The system beep the shortcut recorder sounds for a refused key.
#pragma once

#include <cstdint>

// Sounds the system beep. The count of beeps so far lets tests hear it.
void HMSystemBeep();
uint64_t HMSystemBeepCount();
