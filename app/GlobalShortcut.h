// The global shortcut's hot-key identity and its event handler.
#pragma once

#include <cstdint>

#include "platform/HotKey.h"

// Signature 'HMhk' and id 1: the program registers at most one hot key.
inline constexpr OSType kHMHotKeySignature = 0x484D686B;
inline constexpr uint32_t kHMHotKeyIdentifier = 1;

// The hot-key handler: for a press of our hot key it queues, on the main
// thread, "hotKeyPressed" in the status log and a dismiss on the delegate
// given as userData, and returns noErr at once; any other event gives
// eventNotHandledErr (-9874).
OSStatus HMHotKeyPressed(EventHandlerCallRef call, EventRef event, void* userData);
