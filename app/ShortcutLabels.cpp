/*
 * Turns key events into Mac key codes, modifier flags and characters, and those into the texts
 * shown for a shortcut. A Qt event first becomes an HMKeyPress, and the labels are made from that,
 * so both forms of HMKeyLabelForEvent() agree. The key code comes from the key's physical place
 * under X11, or else from Qt's key by way of an X keysym. Modifier flags are also translated to
 * Carbon's for registering the hot key. Nothing here keeps state between calls.
 */
#include "app/ShortcutLabels.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QString>

#include "logs/Format.h"
#include "platform/HotKey.h"
#include "platform/MacKeyCodes.h"

namespace {

struct FunctionKey {
  uint16_t keyCode;
  const char* label;
};

// The codes follow no order, so lookups walk the table. F13 and above are not in it.
constexpr FunctionKey kFunctionKeys[] = {
    {122, "F1"}, {120, "F2"}, {99, "F3"},  {118, "F4"},  {96, "F5"},   {97, "F6"},
    {98, "F7"},  {100, "F8"}, {101, "F9"}, {109, "F10"}, {103, "F11"}, {111, "F12"},
};

// The X keysym of a Qt key (Latin-1 keys are their own keysym, letters lower case).
std::optional<uint32_t> keysymForQtKey(int key, bool keypad) {
  // Keypad keys go first because Qt gives them the same key value as the main ones: 5 is 0xFFB5 on
  // the keypad but 0x35 in the digit row. Keypad keys not listed fall through to the general
  // mapping.
  if (keypad) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return 0xFFB0 + (key - Qt::Key_0);
    switch (key) {
      case Qt::Key_Period:
        return 0xFFAE;
      case Qt::Key_Asterisk:
        return 0xFFAA;
      case Qt::Key_Plus:
        return 0xFFAB;
      case Qt::Key_Minus:
        return 0xFFAD;
      case Qt::Key_Slash:
        return 0xFFAF;
      case Qt::Key_Equal:
        return 0xFFBD;
      case Qt::Key_Enter:
        return 0xFF8D;
      default:
        break;
    }
  }
  // Letters move to lower case: A, 0x41, becomes 0x61.
  if (key >= 0x20 && key <= 0xFF) return (key >= 'A' && key <= 'Z') ? key + 0x20 : key;
  // Function keysyms are consecutive: F5 gives 0xFFBE + 4 = 0xFFC2.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F20) return 0xFFBE + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Escape:
      return 0xFF1B;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab, but it is the same physical key.
    case Qt::Key_Backtab:
      return 0xFF09;
    case Qt::Key_Backspace:
      return 0xFF08;
    case Qt::Key_Return:
      return 0xFF0D;
    case Qt::Key_Enter:
      return 0xFF8D;
    case Qt::Key_Delete:
      return 0xFFFF;
    case Qt::Key_Home:
      return 0xFF50;
    case Qt::Key_Left:
      return 0xFF51;
    case Qt::Key_Up:
      return 0xFF52;
    case Qt::Key_Right:
      return 0xFF53;
    case Qt::Key_Down:
      return 0xFF54;
    case Qt::Key_PageUp:
      return 0xFF55;
    case Qt::Key_PageDown:
      return 0xFF56;
    case Qt::Key_End:
      return 0xFF57;
    case Qt::Key_Help:
      return 0xFF6A;
    case Qt::Key_Clear:
      return 0xFF0B;
    default:
      return std::nullopt;
  }
}

constexpr uint32_t kXLockMask = 0x2;

}  // namespace

// The symbols have a fixed order whatever order the keys were pressed in: Control and Command with
// "N" give "⌃⌘N". A missing key label shows as "?", an empty one as nothing.
std::string HMShortcutLabel(uint64_t modifiers, const std::optional<std::string>& keyLabel) {
  std::string label;
  if (modifiers & kHMShortcutControl) label += "⌃";
  if (modifiers & kHMShortcutOption) label += "⌥";
  if (modifiers & kHMShortcutShift) label += "⇧";
  if (modifiers & kHMShortcutCommand) label += "⌘";
  if (keyLabel)
    label.append(*keyLabel);
  else
    label.push_back('?');
  return label;
}

// Carries over these four modifiers; other flags, such as Caps Lock or the keypad, are dropped.
uint32_t HMCarbonModifiers(uint64_t modifiers) {
  uint32_t carbon = 0;
  if (modifiers & kHMShortcutControl) carbon |= controlKey;
  if (modifiers & kHMShortcutOption) carbon |= optionKey;
  if (modifiers & kHMShortcutShift) carbon |= shiftKey;
  if (modifiers & kHMShortcutCommand) carbon |= cmdKey;
  return carbon;
}

bool HMIsFunctionKey(uint16_t keyCode) {
  for (const FunctionKey& key : kFunctionKeys) {
    if (key.keyCode == keyCode) return true;
  }
  return false;
}

// Named keys and function keys are settled by code before the characters are looked at, since
// their characters are invisible or missing.
std::string HMKeyLabelForEvent(const HMKeyPress& event) {
  switch (event.keyCode) {
    case kHMKeyCodeReturn:
      return "↩";
    case kHMKeyCodeTab:
      return "⇥";
    case kHMKeyCodeSpace:
      return "Space";
    case kHMKeyCodeDelete:
      return "⌫";
    case kHMKeyCodeEscape:
      return "⎋";
    default:
      break;
  }
  for (const FunctionKey& key : kFunctionKeys) {
    if (key.keyCode == event.keyCode) return key.label;
  }
  QString upper = QString::fromStdString(event.charactersIgnoringModifiers).toUpper();
  // A press without characters still gets a label: code 200 gives "Key 200".
  if (upper.isEmpty()) return HMFormat("Key %u", event.keyCode);
  return upper.toStdString();
}

HMKeyPress HMKeyPressForEvent(const QKeyEvent* event) {
  HMKeyPress press;
  if (!event) return press;
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (mods & Qt::ShiftModifier) press.modifierFlags |= kHMShortcutShift;
  if (mods & Qt::ControlModifier) press.modifierFlags |= kHMShortcutControl;
  if (mods & Qt::AltModifier) press.modifierFlags |= kHMShortcutOption;
  if (mods & Qt::MetaModifier) press.modifierFlags |= kHMShortcutCommand;
  if (mods & Qt::KeypadModifier) press.modifierFlags |= kHMModifierNumericPad;
  // Qt has no modifier for Caps Lock, so it is read from the native X state.
  if (event->nativeModifiers() & kXLockMask) press.modifierFlags |= kHMModifierCapsLock;

  const int key = event->key();
  std::optional<uint16_t> keyCode;
  // Elsewhere the native scan code is not an X keycode and cannot be looked up in that table, so
  // the keysym way is used.
  if (event->nativeScanCode() != 0 && QGuiApplication::platformName() == QLatin1String("xcb")) {
    // A key from the keyboard: its place decides, in every layout; a key in
    // no place of the table has no code.
    keyCode = HMMacKeyCodeForXKeycode(event->nativeScanCode());
  } else if (auto keysym = keysymForQtKey(key, mods & Qt::KeypadModifier)) {
    keyCode = HMMacKeyCodeForKeysym(*keysym);
  }
  // A miss needs its own value, because 0 is a real Mac key code, the one for A.
  press.keyCode = keyCode ? *keyCode : kHMKeyCodeUnknown;

  // Qt names a printable key by its character (the layout's own, upper case
  // for letters) and keeps values from 0x01000000 up for keys without one.
  if (key >= 0x21 && key < Qt::Key_Escape) {
    // One UCS-4 character, made lower case: Key_A, 0x41, gives "a" with or without Shift.
    press.charactersIgnoringModifiers =
        QString::fromUcs4(reinterpret_cast<const char32_t*>(&key), 1).toLower().toStdString();
  } else if (key == Qt::Key_Space) {
    press.charactersIgnoringModifiers.assign(1, ' ');
  } else {
    const QString text = event->text();
    // Control characters, such as the carriage return of the Return key, are left out and the
    // characters stay empty.
    if (!text.isEmpty() && text.at(0).isPrint()) press.charactersIgnoringModifiers = text.toStdString();
  }
  return press;
}

std::string HMKeyLabelForEvent(const QKeyEvent* event) {
  return HMKeyLabelForEvent(HMKeyPressForEvent(event));
}

std::string HMKeyNameForEvent(const QKeyEvent* event) {
  if (!event) return {};
  const HMKeyPress press = HMKeyPressForEvent(event);
  // Return and the arrow keys have no characters here either, so they too take Qt's name instead
  // of the symbol from HMKeyLabelForEvent().
  if (!press.charactersIgnoringModifiers.empty()) return HMKeyLabelForEvent(press);
  // Keys without a character: Qt's own name of the key ("Media Play").
  return QKeySequence(event->key()).toString(QKeySequence::NativeText).toStdString();
}
