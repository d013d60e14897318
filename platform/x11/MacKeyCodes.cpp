#include "platform/MacKeyCodes.h"
#include "platform/x11/XKeyboard.h"

#include <X11/keysym.h>

namespace {

// A key by its place on the keyboard: the macOS virtual key code and the
// Linux input (evdev) code of the key in the same place. X servers with the
// evdev rules number their keys evdev + 8, whatever the layout.
struct PositionEntry {
  uint16_t keyCode;
  uint16_t evdev;
};

constexpr uint16_t kEvdevToX = 8;

constexpr PositionEntry kPositions[] = {
    // Letters, digits and punctuation of the main block (ANSI names).
    {0, 30},
    {1, 31},
    {2, 32},
    {3, 33},
    {4, 35},
    {5, 34},
    {6, 44},
    {7, 45},
    {8, 46},
    {9, 47},
    {11, 48},
    {12, 16},
    {13, 17},
    {14, 18},
    {15, 19},
    {16, 21},
    {17, 20},
    {18, 2},
    {19, 3},
    {20, 4},
    {21, 5},
    {22, 7},
    {23, 6},
    {24, 13},
    {25, 10},
    {26, 8},
    {27, 12},
    {28, 9},
    {29, 11},
    {30, 27},
    {31, 24},
    {32, 22},
    {33, 26},
    {34, 23},
    {35, 25},
    {37, 38},
    {38, 36},
    {39, 40},
    {40, 37},
    {41, 39},
    {42, 43},
    {43, 51},
    {44, 53},
    {45, 49},
    {46, 50},
    {47, 52},
    {50, 41},
    // The ISO key between left Shift and Z.
    {10, 86},
    // Return, Tab, Space, Delete (backspace), Escape.
    {36, 28},
    {48, 15},
    {49, 57},
    {51, 14},
    {53, 1},
    // Modifiers: Command is the Super key, Option the Alt key.
    {54, 126},
    {55, 125},
    {56, 42},
    {57, 58},
    {58, 56},
    {59, 29},
    {60, 54},
    {61, 100},
    {62, 97},
    // Function keys; F13 to F15 sit where a PC keyboard has Print, Scroll Lock and Pause.
    {122, 59},
    {120, 60},
    {99, 61},
    {118, 62},
    {96, 63},
    {97, 64},
    {98, 65},
    {100, 66},
    {101, 67},
    {109, 68},
    {103, 87},
    {111, 88},
    {105, 99},
    {107, 70},
    {113, 119},
    {106, 186},
    {64, 187},
    {79, 188},
    {80, 189},
    {90, 190},
    // Navigation: Help sits where a PC keyboard has Insert.
    {114, 110},
    {115, 102},
    {116, 104},
    {117, 111},
    {119, 107},
    {121, 109},
    {123, 105},
    {124, 106},
    {125, 108},
    {126, 103},
    // Keypad: Clear sits where a PC keyboard has Num Lock.
    {65, 83},
    {67, 55},
    {69, 78},
    {71, 69},
    {75, 98},
    {76, 96},
    {78, 74},
    {81, 117},
    {82, 82},
    {83, 79},
    {84, 80},
    {85, 81},
    {86, 75},
    {87, 76},
    {88, 77},
    {89, 71},
    {91, 72},
    {92, 73},
    // Volume keys, the JIS keys and the context-menu key.
    {72, 115},
    {73, 114},
    {74, 113},
    {93, 124},
    {94, 89},
    {95, 95},
    {102, 123},
    {104, 122},
    {110, 127},
};

struct KeyEntry {
  uint16_t keyCode;
  uint32_t keysym;
};

constexpr KeyEntry kKeys[] = {
    {0, XK_a},
    {1, XK_s},
    {2, XK_d},
    {3, XK_f},
    {4, XK_h},
    {5, XK_g},
    {6, XK_z},
    {7, XK_x},
    {8, XK_c},
    {9, XK_v},
    {11, XK_b},
    {12, XK_q},
    {13, XK_w},
    {14, XK_e},
    {15, XK_r},
    {16, XK_y},
    {17, XK_t},
    {18, XK_1},
    {19, XK_2},
    {20, XK_3},
    {21, XK_4},
    {22, XK_6},
    {23, XK_5},
    {24, XK_equal},
    {25, XK_9},
    {26, XK_7},
    {27, XK_minus},
    {28, XK_8},
    {29, XK_0},
    {30, XK_bracketright},
    {31, XK_o},
    {32, XK_u},
    {33, XK_bracketleft},
    {34, XK_i},
    {35, XK_p},
    {36, XK_Return},
    {37, XK_l},
    {38, XK_j},
    {39, XK_apostrophe},
    {40, XK_k},
    {41, XK_semicolon},
    {42, XK_backslash},
    {43, XK_comma},
    {44, XK_slash},
    {45, XK_n},
    {46, XK_m},
    {47, XK_period},
    {48, XK_Tab},
    {49, XK_space},
    {50, XK_grave},
    {51, XK_BackSpace},
    {53, XK_Escape},
    {64, XK_F17},
    {65, XK_KP_Decimal},
    {67, XK_KP_Multiply},
    {69, XK_KP_Add},
    {71, XK_Clear},
    {75, XK_KP_Divide},
    {76, XK_KP_Enter},
    {78, XK_KP_Subtract},
    {79, XK_F18},
    {80, XK_F19},
    {81, XK_KP_Equal},
    {82, XK_KP_0},
    {83, XK_KP_1},
    {84, XK_KP_2},
    {85, XK_KP_3},
    {86, XK_KP_4},
    {87, XK_KP_5},
    {88, XK_KP_6},
    {89, XK_KP_7},
    {90, XK_F20},
    {91, XK_KP_8},
    {92, XK_KP_9},
    {96, XK_F5},
    {97, XK_F6},
    {98, XK_F7},
    {99, XK_F3},
    {100, XK_F8},
    {101, XK_F9},
    {103, XK_F11},
    {105, XK_F13},
    {106, XK_F16},
    {107, XK_F14},
    {109, XK_F10},
    {111, XK_F12},
    {113, XK_F15},
    {114, XK_Help},
    {115, XK_Home},
    {116, XK_Prior},
    {117, XK_Delete},
    {118, XK_F4},
    {119, XK_End},
    {120, XK_F2},
    {121, XK_Next},
    {122, XK_F1},
    {123, XK_Left},
    {124, XK_Right},
    {125, XK_Down},
    {126, XK_Up},
};

}  // namespace

std::optional<uint32_t> HMKeysymForMacKeyCode(uint16_t keyCode) {
  for (const KeyEntry& entry : kKeys) {
    if (entry.keyCode == keyCode) return entry.keysym;
  }
  return std::nullopt;
}

std::optional<uint16_t> HMMacKeyCodeForKeysym(uint32_t keysym) {
  if (keysym >= XK_A && keysym <= XK_Z) keysym += XK_a - XK_A;
  for (const KeyEntry& entry : kKeys) {
    if (entry.keysym == keysym) return entry.keyCode;
  }
  return std::nullopt;
}

std::optional<uint16_t> HMMacKeyCodeForXKeycode(uint32_t xKeycode) {
  if (xKeycode < kEvdevToX) return std::nullopt;
  for (const PositionEntry& entry : kPositions) {
    if (static_cast<uint32_t>(entry.evdev + kEvdevToX) == xKeycode) return entry.keyCode;
  }
  return std::nullopt;
}

std::optional<uint8_t> HMXKeycodeForMacKeyCode(uint16_t keyCode) {
  for (const PositionEntry& entry : kPositions) {
    if (entry.keyCode == keyCode && entry.evdev + kEvdevToX <= 255) {
      return static_cast<uint8_t>(entry.evdev + kEvdevToX);
    }
  }
  return std::nullopt;
}

namespace {

// A keysym's character: Latin-1 keysyms are their code point, Unicode
// keysyms carry it below 0x01000000; other keysyms (Return, F1) type none.
std::optional<char32_t> characterOfKeysym(uint32_t keysym) {
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return keysym;
  if (keysym >= 0x01000100 && keysym <= 0x0110FFFF) return keysym - 0x01000000;
  return std::nullopt;
}

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

}  // namespace

std::optional<std::string> HMKeyCharactersInCurrentLayout(uint16_t keyCode) {
  const std::optional<uint8_t> xKeycode = HMXKeycodeForMacKeyCode(keyCode);
  if (!xKeycode) return std::nullopt;
  const std::optional<uint32_t> keysym = HMUnshiftedKeysymForXKeycode(*xKeycode);
  if (!keysym) return std::nullopt;
  const std::optional<char32_t> character = characterOfKeysym(*keysym);
  if (!character) return std::nullopt;
  return utf8(*character);
}
