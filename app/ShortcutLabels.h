// Display texts and masks of the global shortcut, and the key facts the
// recorder needs from a key press. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class QKeyEvent;

// AppKit modifier bits (the stored form) and their groups.
inline constexpr uint64_t kHMShortcutShift = 0x20000;
inline constexpr uint64_t kHMShortcutControl = 0x40000;
inline constexpr uint64_t kHMShortcutOption = 0x80000;
inline constexpr uint64_t kHMShortcutCommand = 0x100000;
inline constexpr uint64_t kHMShortcutModifierMask = 0x1E0000;
inline constexpr uint64_t kHMShortcutStrongModifiers = 0x1C0000;
// Bits an event may carry that a shortcut never keeps.
inline constexpr uint64_t kHMModifierCapsLock = 0x10000;
inline constexpr uint64_t kHMModifierNumericPad = 0x200000;

// Virtual key codes the recorder treats specially.
inline constexpr uint16_t kHMKeyCodeReturn = 36;
inline constexpr uint16_t kHMKeyCodeTab = 48;
inline constexpr uint16_t kHMKeyCodeSpace = 49;
inline constexpr uint16_t kHMKeyCodeDelete = 51;
inline constexpr uint16_t kHMKeyCodeEscape = 53;
inline constexpr uint16_t kHMKeyCodeN = 45;

// One key press as the platform's key-down event reads: the virtual key code,
// the modifier flags (AppKit bits) and the characters ignoring modifiers.
struct HMKeyPress {
  uint16_t keyCode = 0;
  uint64_t modifierFlags = 0;
  std::string charactersIgnoringModifiers;
};

// Glyphs of the set modifiers in the order ⌃ ⌥ ⇧ ⌘, then the key label or
// "?" when there is none. Other bits are ignored.
std::string HMShortcutLabel(uint64_t modifiers, const std::optional<std::string>& keyLabel);
// The four AppKit bits mapped to their Carbon bits (cmdKey, shiftKey,
// optionKey, controlKey of platform/HotKey.h).
uint32_t HMCarbonModifiers(uint64_t modifiers);
// True for the key codes of F1 to F12.
bool HMIsFunctionKey(uint16_t keyCode);
// The key's label: fixed ones for Return, Tab, Space, Delete, Escape and
// F1..F12, else the characters in upper case, else "Key <code>". Never empty.
std::string HMKeyLabelForEvent(const HMKeyPress& event);
std::string HMKeyLabelForEvent(const QKeyEvent* event);

// The key press a Qt key event stands for: on X the virtual key code of the
// key's place on the keyboard (any layout), for an event without an X key
// code the US layout's code of Qt's key; modifiers as AppKit bits (Meta is
// Command; Caps Lock comes from the X state when the platform gives one);
// the characters of the layout's own symbol. A key without a virtual key
// code (multimedia and other vendor keys) gets kHMKeyCodeUnknown.
inline constexpr uint16_t kHMKeyCodeUnknown = 0xFFFF;
HMKeyPress HMKeyPressForEvent(const QKeyEvent* event);
// A name for any key, also one without a virtual key code: its label when it
// has characters, else Qt's name of the key.
std::string HMKeyNameForEvent(const QKeyEvent* event);
