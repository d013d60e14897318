// Where a Linux desktop is the platform the application speaks its words:
// key combinations with names, Ctrl, Alt and Super, the tray and the
// assistive-technologies switch. The process works against the desktop (no
// session bus here: the switch reads off).
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>

#include <cstdlib>

#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "app/PlatformWords.h"
#include "app/OnDesktop.h"
#include "platform/UserDefaults.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// Before anything asks which system is in use.
const bool kOnDesktop = setenv("HM_PLATFORM", "desktop", 1) == 0;

// These functions take the platform as an argument, so both wordings can be checked in one
// process, whichever system it runs against. Cases and expectations are paired by position, so a
// new row has to go into both tables at the same place.
TEST(PlatformWords, EachTextInBothPlatforms) {
  struct Case {
    const char* name;
    QString hmsim;
    QString desktop;
  };
  const Case kCases[] = {
      {"note", HMShortcutNote(false), HMShortcutNote(true)},
      {"rejected", HMRejectedNote(false), HMRejectedNote(true)},
      {"cleared", HMClearedNote(false), HMClearedNote(true)},
      {"hint with shortcut", HMClearHint(false, "⌃⌥⌘N"), HMClearHint(true, "Ctrl+Alt+Super+N")},
      {"hint without", HMClearHint(false, ""), HMClearHint(true, "")},
      {"heading", HMAccessibilityHeading(false), HMAccessibilityHeading(true)},
      {"allowed", HMAccessibilityState(false, true), HMAccessibilityState(true, true)},
      {"not allowed", HMAccessibilityState(false, false), HMAccessibilityState(true, false)},
      {"button", HMAccessibilityButton(false), HMAccessibilityButton(true)},
      {"setup heading", HMSetupHeading(false), HMSetupHeading(true)},
  };
  // Column 0 is the simulated system and column 1 the desktop. An empty shortcut label drops the
  // "Press ... or" part, and the hint then starts with "Click".
  const QString kExpected[][2] = {
      {"Works from any app. Needs at least one of Command, Option or Control, or an F key.",
       "Works from any app. Needs at least one of Ctrl, Alt or Super, or an F key."},
      {"Add Command, Option or Control, or use an F key.", "Add Ctrl, Alt or Super, or use an F key."},
      {"No shortcut. Click the menu bar icon to clear notifications.",
       "No shortcut. Click the tray icon to clear notifications."},
      {"Press ⌃⌥⌘N or click the menu bar icon to clear notifications.",
       "Press Ctrl+Alt+Super+N or click the tray icon to clear notifications."},
      {"Click the menu bar icon to clear notifications.", "Click the tray icon to clear notifications."},
      {"Accessibility", "Assistive Technologies"},
      {"Allowed", "On"},
      {"Not allowed yet", "Off"},
      {"Set Up Accessibility", "Turn On Assistive Technologies"},
      {"Allow Accessibility", "Turn On Assistive Technologies"},
  };
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].name);
    EXPECT_EQ(kCases[i].hmsim, kExpected[i][0]);
    EXPECT_EQ(kCases[i].desktop, kExpected[i][1]);
  }
}

// Names come out in the fixed order Ctrl, Alt, Shift, Super, joined by plus signs, with the key
// last. Key symbols turn into words, such as ⌫ into Backspace.
TEST(PlatformWords, ShortcutsReadAsTheDesktopWritesThem) {
  struct Case {
    const char* name;
    // 0x40000 is Ctrl, 0x80000 Alt, 0x20000 Shift and 0x100000 Super. So 0x1C0000 gives
    // Ctrl+Alt+Super, and 0x1E0000 adds Shift. The bit 0x10000 adds no name.
    uint64_t modifiers;
    // No value means that the key's label is unknown, which is written as a question mark.
    std::optional<std::string> key;
    std::string label;
  };
  const Case kCases[] = {
      {"product default", 0x1C0000, "N", "Ctrl+Alt+Super+N"},
      {"all four in order", 0x1E0000, "K", "Ctrl+Alt+Shift+Super+K"},
      {"function key alone", 0, "F5", "F5"},
      {"return", 0x40000, "↩", "Ctrl+Return"},
      {"escape", 0x100000, "⎋", "Super+Esc"},
      {"delete is backspace", 0x80000, "⌫", "Alt+Backspace"},
      {"tab", 0x40000, "⇥", "Ctrl+Tab"},
      {"space", 0xC0000, "Space", "Ctrl+Alt+Space"},
      {"no key label", 0x40000, std::nullopt, "Ctrl+?"},
      {"other bits ignored", 0x40000 | 0x10000, "A", "Ctrl+A"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMDesktopShortcutLabel(c.modifiers, c.key), c.label);
  }
}

TEST(DesktopWords, WindowsAndMenuSpeakTheDesktopsWords) {
  ASSERT_TRUE(kOnDesktop);
  // Asked before the scratch environment is made, because that names the simulated system; the
  // answer given here has to be the desktop one.
  ASSERT_TRUE(HMOnDesktop());
  hmtest::ScratchEnv env;
  hmapptest::DelegateFixture app;
  HMAppDelegate& delegate = *app.delegate;
  HMUserDefaults& defaults = HMUserDefaults::standard();
  // A shortcut is stored as three values: code, modifiers and key label. The visible text is built
  // from the last two, here Ctrl+Alt+Super and N.
  defaults.setInteger(45, hm_settings::kHotKeyCode);
  defaults.setInteger(0x1C0000, hm_settings::kHotKeyModifiers);
  defaults.setString("N", hm_settings::kHotKeyKeyLabel);
  EXPECT_EQ(delegate.storedShortcutLabel(), "Ctrl+Alt+Super+N");

  delegate.installStatusItem();
  delegate.menuNeedsUpdate(delegate.menu());
  ASSERT_FALSE(delegate.menu()->actions().isEmpty());
  // Qt's menus show the text after a tab in the shortcut column, so the title itself stays
  // "Dismiss Notifications".
  EXPECT_EQ(delegate.menu()->actions().front()->text(), "Dismiss Notifications\tCtrl+Alt+Super+N");
  // A code of -1 means no shortcut. The modifiers and label are still stored, yet the menu must
  // drop the whole suffix.
  defaults.setInteger(-1, hm_settings::kHotKeyCode);
  delegate.menuNeedsUpdate(delegate.menu());
  EXPECT_EQ(delegate.menu()->actions().front()->text(), "Dismiss Notifications");

  // Opened while the code is -1, which is why "None" is among the expected texts.
  delegate.showSettingsWindow(nullptr);
  QStringList texts;
  for (QLabel* label : delegate.settingsWindow()->findChildren<QLabel*>()) texts << label->text();
  for (QPushButton* button : delegate.settingsWindow()->findChildren<QPushButton*>()) texts << button->text();
  for (const char* expected : {"Works from any app. Needs at least one of Ctrl, Alt or Super, or an F key.",
                               "Assistive Technologies", "Off", "Turn On Assistive Technologies", "None"}) {
    EXPECT_TRUE(texts.contains(expected)) << expected << " in " << texts.join(" | ").toStdString();
  }
  // The other direction: no label or button may still carry a word or the command symbol from the
  // simulated system. This also catches texts that the list above doesn't name.
  for (const QString& text : texts) {
    EXPECT_FALSE(text.contains("Command") || text.contains("Option") || text.contains("menu bar") ||
                 text.contains(QString::fromUtf8("⌘")))
        << text.toStdString();
  }
  // Clearing writes its own note, so this text is checked after the scan and not as part of it.
  delegate.clearShortcut(nullptr);
  EXPECT_EQ(delegate.shortcutNoteLabel()->text(), "No shortcut. Click the tray icon to clear notifications.");
}

// In German the desktop's key names are German on screen; the log keeps
// its English words.
TEST(DesktopWords, GermanKeyNamesOnScreenEnglishInTheLog) {
  ASSERT_TRUE(HMOnDesktop());  // chosen before the scratch environment names the simulated system
  hmtest::ScratchEnv env;
  hmapptest::DelegateFixture app;
  QTranslator german;
  ASSERT_TRUE(german.load(QStringLiteral(HM_QM_DIR "/hollowmere_de.qm")));
  // Installed after the delegate was built, so the German label below shows that the text is
  // translated when asked for. Only Ctrl changes, to Strg; Alt and Super read the same.
  QCoreApplication::installTranslator(&german);
  HMUserDefaults& defaults = HMUserDefaults::standard();
  defaults.setInteger(45, hm_settings::kHotKeyCode);
  defaults.setInteger(0x1C0000, hm_settings::kHotKeyModifiers);
  defaults.setString("N", hm_settings::kHotKeyKeyLabel);
  EXPECT_EQ(app.delegate->storedShortcutLabel(), "Strg+Alt+Super+N");
  (void)app.delegate->applyStoredHotKey();
  // The hot key was applied while German was active, so an English label here proves that the log
  // text skips translation.
  const std::vector<std::string> lines = hmapptest::MessagesStartingWith("hotKey register label=");
  // Taken out before the checks, which work on the lines already collected.
  QCoreApplication::removeTranslator(&german);
  ASSERT_FALSE(lines.empty());
  // Compares the start of the line only, up to "status=", since whether the registration succeeds
  // is not what this test is about.
  EXPECT_EQ(lines.back().rfind("hotKey register label=Ctrl+Alt+Super+N status=", 0), 0u) << lines.back();
}

}  // namespace
