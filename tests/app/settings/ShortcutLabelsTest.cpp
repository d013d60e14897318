/*
 * Checks the pure conversions behind keyboard shortcuts, with no window or X server involved. A Qt
 * key event becomes a key press with a Mac virtual key code and modifier flags, and from these
 * come the label shown to the user and the Carbon mask. The key code tables are tested in both
 * directions, against X keysyms and against X key codes. Most tests walk a table of cases, and a
 * few loop over a whole code range to catch entries that no case names.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "app/ShortcutLabels.h"
#include "platform/MacKeyCodes.h"

namespace {

// The flags are 0x20000 Shift, 0x40000 Control, 0x80000 Option and 0x100000 Command, which add up
// to 0x1E0000. The glyph order is fixed and does not follow the bit values. In the "other bits
// ignored" case only 0x20000 has a glyph, which leaves "⇧A". A missing key label shows as "?".
TEST(ShortcutLabel, ModifiersInFixedOrderThenKey) {
  struct Case {
    const char* name;
    uint64_t modifiers;
    std::optional<std::string> key;
    const char* label;
  };
  const Case kCases[] = {
      {"all four", 0x1E0000, "N", "⌃⌥⇧⌘N"},
      {"product default", 0x1C0000, "N", "⌃⌥⌘N"},
      {"no key label", 0x100000, std::nullopt, "⌘?"},
      {"no modifiers", 0, "F5", "F5"},
      {"other bits ignored", 0x10000 | 0x200000 | 0x800000 | 0x20000, "A", "⇧A"},
      {"nothing at all", 0, std::nullopt, "?"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMShortcutLabel(c.modifiers, c.key), c.label);
  }
}

// Each flag is translated on its own and the results are combined: 0x1000 + 0x800 + 0x200 + 0x100
// = 0x1B00. Flags without a counterpart here add nothing.
TEST(ShortcutLabel, CarbonMask) {
  EXPECT_EQ(HMCarbonModifiers(0x1E0000), 0x1B00u);
  EXPECT_EQ(HMCarbonModifiers(0x40000), 0x1000u);
  EXPECT_EQ(HMCarbonModifiers(0x80000), 0x800u);
  EXPECT_EQ(HMCarbonModifiers(0x20000), 0x200u);
  EXPECT_EQ(HMCarbonModifiers(0x100000), 0x100u);
  EXPECT_EQ(HMCarbonModifiers(0x10000 | 0x200000 | 0x800000), 0u);
}

TEST(ShortcutLabel, FunctionKeysAreExactlyF1ToF12) {
  const uint16_t kFunction[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
  int count = 0;
  // The counter is an int because a uint16_t would wrap to 0 and never reach 0x10000. A total of
  // 12 together with the 12 distinct codes accepted below proves that no other code counts as a
  // function key.
  for (int code = 0; code < 0x10000; ++code) {
    if (HMIsFunctionKey(static_cast<uint16_t>(code))) ++count;
  }
  EXPECT_EQ(count, 12);
  for (uint16_t code : kFunction) EXPECT_TRUE(HMIsFunctionKey(code)) << code;
  EXPECT_FALSE(HMIsFunctionKey(105));  // F13
}

// Keys such as Return or F5 get their label from the code, whatever characters come with them.
// Others show their characters in upper case, where one letter may become two ("ß" gives "SS").
// With no characters either, the number is shown, as in "Key 126".
TEST(KeyLabel, ByKeyCodeThenCharacters) {
  struct Case {
    const char* name;
    HMKeyPress press;
    const char* label;
  };
  const Case kCases[] = {
      {"return", {36, 0, "\r"}, "↩"},
      {"tab", {48, 0, "\t"}, "⇥"},
      {"space", {49, 0, " "}, "Space"},
      {"delete", {51, 0, "\x7f"}, "⌫"},
      {"escape", {53, 0, "\x1b"}, "⎋"},
      {"F1", {122, 0, ""}, "F1"},
      {"F5", {96, 0x20000, ""}, "F5"},
      {"F12", {111, 0, ""}, "F12"},
      {"letter upper-cased", {0, 0x40000, "a"}, "A"},
      {"full case mapping", {1, 0, "ß"}, "SS"},
      {"non-ASCII letter", {41, 0, "ö"}, "Ö"},
      {"no characters", {126, 0, ""}, "Key 126"},
      {"unknown key", {kHMKeyCodeUnknown, 0, ""}, "Key 65535"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMKeyLabelForEvent(c.press), c.label);
  }
}

TEST(KeyPress, QtKeysMapToVirtualKeyCodes) {
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    uint32_t nativeModifiers;
    uint16_t keyCode;
    uint64_t flags;
    const char* label;
  };
  const Case kCases[] = {
      {"N with all", Qt::Key_N, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, 0, 45, 0x1C0000,
       "N"},
      {"A with Shift", Qt::Key_A, Qt::ShiftModifier, 0, 0, 0x20000, "A"},
      {"Escape", Qt::Key_Escape, Qt::NoModifier, 0, 53, 0, "⎋"},
      {"Space", Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier, 0, 49, 0xC0000, "Space"},
      {"F5", Qt::Key_F5, Qt::NoModifier, 0, 96, 0, "F5"},
      {"F1", Qt::Key_F1, Qt::NoModifier, 0, 122, 0, "F1"},
      {"Return", Qt::Key_Return, Qt::NoModifier, 0, 36, 0, "↩"},
      {"Backspace is Delete", Qt::Key_Backspace, Qt::NoModifier, 0, 51, 0, "⌫"},
      {"digit", Qt::Key_7, Qt::MetaModifier, 0, 26, 0x100000, "7"},
      {"keypad digit", Qt::Key_7, Qt::KeypadModifier, 0, 89, 0x200000, "7"},
      {"Caps Lock from the X state", Qt::Key_K, Qt::MetaModifier, 0x2, 40, 0x110000, "K"},
      {"arrow", Qt::Key_Up, Qt::NoModifier, 0, 126, 0, "Key 126"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Native scan code and virtual key are both 0 and no text is given, so key code and label have
    // to come from the Qt key and its modifiers. The keypad flag turns 7 from code 26 into 89, and
    // the native state 0x2 adds 0x10000 for Caps Lock: 0x100000 becomes 0x110000.
    QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, 0, 0, c.nativeModifiers);
    HMKeyPress press = HMKeyPressForEvent(&event);
    EXPECT_EQ(press.keyCode, c.keyCode);
    EXPECT_EQ(press.modifierFlags, c.flags);
    EXPECT_EQ(HMKeyLabelForEvent(&event), c.label);
  }
}

TEST(MacKeyCodes, TableRoundTrips) {
  for (int code = 0; code < 128; ++code) {
    std::optional<uint32_t> keysym = HMKeysymForMacKeyCode(static_cast<uint16_t>(code));
    // Codes without a keysym are skipped. Two codes sharing one keysym would fail here, since the
    // way back can give only one of them.
    if (!keysym) continue;
    SCOPED_TRACE(code);
    EXPECT_EQ(HMMacKeyCodeForKeysym(*keysym), code);
  }
  // The table gives the lower-case keysym for a letter, but the way back accepts both cases: 0x6E
  // and 0x4E belong to 45.
  EXPECT_EQ(HMKeysymForMacKeyCode(45), 0x6Eu);  // n
  EXPECT_EQ(HMMacKeyCodeForKeysym(0x4E), 45);   // N
  EXPECT_EQ(HMKeysymForMacKeyCode(53), 0xFF1Bu);
  EXPECT_FALSE(HMKeysymForMacKeyCode(52).has_value());
}

// Virtual key codes name places on the keyboard: an X key code (evdev + 8)
// maps to the code of its place, whatever the layout prints on the key.
TEST(MacKeyCodes, XKeysMapByPlace) {
  struct Case {
    const char* name;
    uint32_t xKeycode;
    std::optional<uint16_t> keyCode;
  };
  const Case kCases[] = {
      {"A (code 0)", 38, 0},
      {"US semicolon, German Ö", 47, 41},
      {"US apostrophe, German Ä", 48, 39},
      {"US left bracket, German Ü", 34, 33},
      {"US Y, German Z", 29, 16},
      {"US Z, German Y", 52, 6},
      {"the ISO key beside left Shift", 94, 10},
      {"Escape", 9, 53},
      {"N", 57, 45},
      {"F5", 71, 96},
      {"Print is F13", 107, 105},
      {"Mute", 121, 74},
      {"Play/Pause has no place code", 172, std::nullopt},
      {"Mail has no place code", 163, std::nullopt},
      {"below the X range", 7, std::nullopt},
      {"above every key", 255, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMMacKeyCodeForXKeycode(c.xKeycode), c.keyCode);
    // Keys without a place code have no way back to test. For the others the pair must match both
    // ways, as with N: evdev 49 + 8 = 57, which maps to 45 and back to 57.
    if (c.keyCode) {
      EXPECT_EQ(HMXKeycodeForMacKeyCode(*c.keyCode), c.xKeycode);
    }
  }
  // Every code with a place maps back to it.
  for (uint32_t x = 8; x < 256; ++x) {
    // Going through all X key codes from 8 to 255 also finds two keys that claim the same place,
    // because only one of them could be returned.
    if (std::optional<uint16_t> code = HMMacKeyCodeForXKeycode(x)) {
      SCOPED_TRACE(x);
      EXPECT_EQ(HMXKeycodeForMacKeyCode(*code), x);
    }
  }
  EXPECT_FALSE(HMXKeycodeForMacKeyCode(52).has_value());  // no key has code 52
}

}  // namespace
