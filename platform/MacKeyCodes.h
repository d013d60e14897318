// macOS virtual key codes (ANSI layout) and the X keysyms of the same keys.
// Stored shortcuts keep the macOS codes; the X hot keys translate here.
#pragma once

#include <cstdint>
#include <optional>

// The keysym of the key with that virtual key code; nullopt for codes the
// ANSI layout does not have.
std::optional<uint32_t> HMKeysymForMacKeyCode(uint16_t keyCode);
// The virtual key code of a keysym (letters in either case); nullopt when
// no key of the layout produces it.
std::optional<uint16_t> HMMacKeyCodeForKeysym(uint32_t keysym);

// The virtual key code of an X key code (as the X server's keyboard maps it,
// without modifiers), opened on the default display; nullopt without a
// display or when the key has no virtual key code.
std::optional<uint16_t> HMMacKeyCodeForXKeycode(uint32_t xKeycode);
