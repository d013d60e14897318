// The X server's keyboard map, shared by the hot keys and the key-code table.
#pragma once

#include <cstdint>
#include <optional>

// The keysym in the first column of an X key code on the hot keys' connection
// (opened on demand); nullopt without a display or for an unmapped key.
std::optional<uint32_t> HMUnshiftedKeysymForXKeycode(uint8_t xKeycode);
