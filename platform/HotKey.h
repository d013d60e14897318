// The platform's global hot-key service, shaped like the Carbon event
// manager, on X11 key grabs of the root window.
//
// A registration grabs the key with its modifiers (and the NumLock and
// CapsLock variants) on its own X connection. A combination that another X
// client holds fails with eventHotKeyExistsErr, as on macOS; without an X
// display registration fails with eventInternalErr. Presses are read from the
// connection's descriptor, which is served on the main run loop
// (platform/RunLoop.h), and reach the installed handlers there.
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>

using OSStatus = int32_t;
using OSType = uint32_t;

inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus eventInternalErr = -9868;
inline constexpr OSStatus eventParameterNotFoundErr = -9870;
inline constexpr OSStatus eventNotHandledErr = -9874;
inline constexpr OSStatus eventHotKeyExistsErr = -9878;
inline constexpr OSStatus eventHotKeyInvalidErr = -9879;

inline constexpr OSType kEventClassKeyboard = 0x6B657962;  // 'keyb'
inline constexpr uint32_t kEventHotKeyPressed = 5;
inline constexpr OSType kEventParamDirectObject = 0x2D2D2D2D;  // '----'
inline constexpr OSType typeEventHotKeyID = 0x686B6964;        // 'hkid'

// Carbon modifier bits.
inline constexpr uint32_t cmdKey = 0x100;
inline constexpr uint32_t shiftKey = 0x200;
inline constexpr uint32_t optionKey = 0x800;
inline constexpr uint32_t controlKey = 0x1000;

struct EventHotKeyID {
  OSType signature;
  uint32_t id;
};

struct EventTypeSpec {
  OSType eventClass;
  uint32_t eventKind;
};

// One event as a handler sees it. A hot-key press carries the identifier
// given at registration as its direct object.
struct HMEvent {
  OSType eventClass = 0;
  uint32_t eventKind = 0;
  bool hasHotKeyID = false;
  EventHotKeyID hotKeyID{0, 0};
};
using EventRef = HMEvent*;

struct HMEventTarget;
struct HMEventHandlerCall;
struct HMEventHandler;
struct HMHotKey;  // one registration
using EventTargetRef = HMEventTarget*;
using EventHandlerCallRef = HMEventHandlerCall*;
using EventHandlerRef = HMEventHandler*;
using EventHotKeyRef = HMHotKey*;
using EventHandlerUPP = OSStatus (*)(EventHandlerCallRef, EventRef, void*);
using EventParamName = OSType;
using EventParamType = OSType;

EventTargetRef GetApplicationEventTarget();

// Handlers are asked in the order they were installed until one returns
// something other than eventNotHandledErr.
OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, uint32_t numTypes,
                             const EventTypeSpec* types, void* userData, EventHandlerRef* outRef);

// keyCode is a macOS virtual key code; modifiers are Carbon bits.
// eventHotKeyInvalidErr for a key the X keyboard lacks or a bad argument.
OSStatus RegisterEventHotKey(uint32_t keyCode, uint32_t modifiers, EventHotKeyID hotKeyID,
                             EventTargetRef target, uint32_t options, EventHotKeyRef* outRef);
OSStatus UnregisterEventHotKey(EventHotKeyRef hotKey);

// Only kEventParamDirectObject of typeEventHotKeyID exists (8 bytes).
OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                           EventParamType* outActualType, uint64_t bufferSize, uint64_t* outActualSize,
                           void* outData);
