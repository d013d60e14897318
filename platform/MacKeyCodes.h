// macOS virtual key codes and the keys of an X keyboard. A virtual key code
// names a place on the keyboard, not a character: the key in that place has
// the code whatever the layout prints on it. Stored shortcuts keep the macOS
// codes; the X hot keys and the recorder translate here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The virtual key code of the key in the place of an X key code (X servers
// number keys by place, evdev code + 8, in every layout); nullopt for a key
// that has no virtual key code (multimedia and other vendor keys).
std::optional<uint16_t> HMMacKeyCodeForXKeycode(uint32_t xKeycode);
// The X key code in the place of a virtual key code; nullopt for a code no
// place has.
std::optional<uint8_t> HMXKeycodeForMacKeyCode(uint16_t keyCode);

// For key events that carry no key code (made up, not from the keyboard):
// the US layout's keysym of a virtual key code, and back (letters in either
// case); nullopt when that layout has no such key.
std::optional<uint32_t> HMKeysymForMacKeyCode(uint16_t keyCode);
std::optional<uint16_t> HMMacKeyCodeForKeysym(uint32_t keysym);

// What the key in the place of a virtual key code types, unshifted, in the
// keyboard layout in use now (UTF-8: "y" in a US layout is "z" in a German
// one); nullopt without a display or for a key that types no character.
std::optional<std::string> HMKeyCharactersInCurrentLayout(uint16_t keyCode);
