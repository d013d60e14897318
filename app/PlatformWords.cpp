/*
 * Chooses between desktop and macOS wording and translates the choice at the time of the call.
 * Callers pass the platform as a flag; nothing here asks for it. The literals are only marked for
 * extraction by QT_TRANSLATE_NOOP, which leaves the English source in place, and HMTr looks that
 * source up later. The shortcut label can skip the lookup, which keeps log text in English.
 */
#include "app/PlatformWords.h"

#include <QCoreApplication>

#include <string_view>

#include "app/RecorderTexts.h"

namespace {

QString text(const char* source) { return HMTr(source); }

struct KeyName {
  std::string_view label;  // the recorded label
  const char* name;        // the desktop's name of the key
};

// Labels not listed here, such as "N" or "F5", are shown as recorded. The names stay English in
// the table because a translation is known only at run time.
constexpr KeyName kKeyNames[] = {
    {"↩", QT_TRANSLATE_NOOP("HMAppDelegate", "Return")},    {"⇥", QT_TRANSLATE_NOOP("HMAppDelegate", "Tab")},
    {"⌫", QT_TRANSLATE_NOOP("HMAppDelegate", "Backspace")}, {"⎋", QT_TRANSLATE_NOOP("HMAppDelegate", "Esc")},
    {"Space", QT_TRANSLATE_NOOP("HMAppDelegate", "Space")},
};

}  // namespace

// The context must equal the one in the QT_TRANSLATE_NOOP marks; with another, the lookup finds
// nothing and Qt returns the English source.
QString HMTr(const char* source) { return QCoreApplication::translate("HMAppDelegate", source); }

// Tests each modifier bit on its own and ignores other bits. For example, 1835008 (0x1C0000) with
// "N" gives "Ctrl+Alt+Super+N", and 0x40000 with "↩" gives "Ctrl+Return".
std::string HMDesktopShortcutLabel(uint64_t modifiers, const std::optional<std::string>& keyLabel,
                                   bool translated) {
  const auto name = [translated](const char* source) {
    return translated ? text(source) : QString::fromUtf8(source);
  };
  QString label;
  // The desktop's own order of the modifiers, each followed by a plus.
  if (modifiers & 0x40000) label += name(QT_TRANSLATE_NOOP("HMAppDelegate", "Ctrl")) + QLatin1Char('+');
  if (modifiers & 0x80000) label += name(QT_TRANSLATE_NOOP("HMAppDelegate", "Alt")) + QLatin1Char('+');
  if (modifiers & 0x20000) label += name(QT_TRANSLATE_NOOP("HMAppDelegate", "Shift")) + QLatin1Char('+');
  if (modifiers & 0x100000) label += name(QT_TRANSLATE_NOOP("HMAppDelegate", "Super")) + QLatin1Char('+');
  // Without a label the modifiers are still shown: 0x80000 alone gives "Alt+?".
  if (!keyLabel) return (label + QLatin1Char('?')).toStdString();
  for (const KeyName& key : kKeyNames) {
    if (key.label == *keyLabel) return (label + name(key.name)).toStdString();
  }
  return (label + QString::fromStdString(*keyLabel)).toStdString();
}

QString HMShortcutNote(bool desktop) {
  return desktop ? text(QT_TRANSLATE_NOOP(
                       "HMAppDelegate",
                       "Works from any app. Needs at least one of Ctrl, Alt or Super, or an F key."))
                 : text(kHMShortcutNote);
}

QString HMRejectedNote(bool desktop) {
  return desktop
             ? text(QT_TRANSLATE_NOOP("HMAppDelegate", "Add Ctrl, Alt or Super, or use an F key."))
             : text(kHMRejectedNote);
}

QString HMClearedNote(bool desktop) {
  return desktop ? text(QT_TRANSLATE_NOOP("HMAppDelegate",
                                          "No shortcut. Click the tray icon to clear notifications."))
                 : text(kHMClearedNote);
}

// The shortcut must be empty when there is none: the "None" from storedShortcutLabel would be put
// into the sentence as if it were a key.
QString HMClearHint(bool desktop, const QString& shortcut) {
  if (shortcut.isEmpty()) {
    return desktop
               ? text(QT_TRANSLATE_NOOP("HMAppDelegate", "Click the tray icon to clear notifications."))
               : text(QT_TRANSLATE_NOOP("HMAppDelegate", "Click the menu bar icon to clear notifications."));
  }
  // The label is filled in after translation, so a language may place %1 where its grammar needs
  // it.
  return (desktop ? text(QT_TRANSLATE_NOOP("HMAppDelegate",
                                           "Press %1 or click the tray icon to clear notifications."))
                  : text(QT_TRANSLATE_NOOP("HMAppDelegate",
                                           "Press %1 or click the menu bar icon to clear notifications.")))
      .arg(shortcut);
}

QString HMAccessibilityHeading(bool desktop) {
  return desktop ? text(QT_TRANSLATE_NOOP("HMAppDelegate", "Assistive Technologies"))
                 : text(QT_TRANSLATE_NOOP("HMAppDelegate", "Accessibility"));
}

// A desktop has a switch that is on or off, while macOS grants a permission, so the two need
// different words for the same flag.
QString HMAccessibilityState(bool desktop, bool allowed) {
  if (desktop) {
    return allowed ? text(QT_TRANSLATE_NOOP("HMAppDelegate", "On"))
                   : text(QT_TRANSLATE_NOOP("HMAppDelegate", "Off"));
  }
  return allowed ? text(QT_TRANSLATE_NOOP("HMAppDelegate", "Allowed"))
                 : text(QT_TRANSLATE_NOOP("HMAppDelegate", "Not allowed yet"));
}

QString HMAccessibilityButton(bool desktop) {
  return desktop ? text(QT_TRANSLATE_NOOP("HMAppDelegate", "Turn On Assistive Technologies"))
                 : text(QT_TRANSLATE_NOOP("HMAppDelegate", "Set Up Accessibility"));
}

QString HMSetupHeading(bool desktop) {
  return desktop ? text(QT_TRANSLATE_NOOP("HMAppDelegate", "Turn On Assistive Technologies"))
                 : text(QT_TRANSLATE_NOOP("HMAppDelegate", "Allow Accessibility"));
}
