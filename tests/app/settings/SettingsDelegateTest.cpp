// The shortcut, the recorder and the settings window on the delegate in this
// process: offscreen widgets, hot keys on a private Xvfb. The test executable
// sits in no bundle, so the flavor is "personal".
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <QWidget>

#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "app/Appearance.h"
#include "app/GlobalShortcut.h"
#include "app/LabelColors.h"
#include "app/RecorderTexts.h"
#include "app/SystemBeep.h"
#include "platform/UserDefaults.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/settings/XDisplay.h"
#include "tests/support/TestSupport.h"

using hmapptest::CountMessagesStartingWith;
using hmapptest::DelegateFixture;
using hmapptest::MessagesStartingWith;
using hmapptest::SpinUntil;

namespace {

// One X server for the whole process: the hot keys keep their connection.
hmtest::XvfbServer* xServer = nullptr;
// GoogleTest calls SetUp before the first test and TearDown after the last, so the server outlives
// every fixture and its delegate. Outside that span the pointer is null.
class XEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { xServer = new hmtest::XvfbServer(); }
  void TearDown() override {
    delete xServer;
    xServer = nullptr;
  }
};
// The constant is there for its initialiser: the call has to run before the tests start, and
// static initialisation does that without a main of our own. GoogleTest owns the environment and
// deletes it, so nothing here may.
const auto* const kXEnvironment = ::testing::AddGlobalTestEnvironment(new XEnvironment);

// Spelled out in full, so a change to the app's wording fails the test of the fresh window instead
// of passing along with it.
const std::string kInitialNote =
    "Works from any app. Needs at least one of Command, Option or Control, or an F key.";

std::string text(const QLabel* label) { return label ? label->text().toStdString() : "<none>"; }

// Every test has its own delegate and scratch environment but shares the X server. A hot key left
// registered would therefore still be held there when the next test starts, which is why TearDown
// gives it back.
class SettingsDelegateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so no test goes on to register hot keys
    // without a display.
    ASSERT_TRUE(xServer && xServer->ok());
    delegate().registerDefaultShortcut();
  }
  void TearDown() override { delegate().unregisterHotKey(); }

  HMAppDelegate& delegate() { return *app.delegate; }
  HMUserDefaults& defaults() { return HMUserDefaults::standard(); }

  // Only writes the three stored values; nothing is registered until applyStoredHotKey runs or a
  // recording ends. The modifiers are a sum of 0x20000 for ⇧, 0x40000 for ⌃, 0x80000 for ⌥ and
  // 0x100000 for ⌘, so 0x1C0000 is ⌃⌥⌘. A code of -1 stands for no shortcut.
  void storeShortcut(int64_t code, int64_t modifiers, const char* label) {
    defaults().setInteger(code, hm_settings::kHotKeyCode);
    defaults().setInteger(modifiers, hm_settings::kHotKeyModifiers);
    defaults().setString(label, hm_settings::kHotKeyKeyLabel);
  }

  // Hands the key straight to recordEvent, past the focus and the application's monitor. Scan code
  // and virtual key are 0, so the recorder has to work from the Qt key alone. The event lives on
  // this stack frame and is gone once the call returns.
  void press(int key, Qt::KeyboardModifiers modifiers, quint32 nativeModifiers = 0) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, 0, 0, nativeModifiers);
    delegate().recordEvent(&event);
  }

  // env comes first so that it is destroyed last, after the delegate that app holds.
  hmtest::ScratchEnv env;
  DelegateFixture app;
};

TEST_F(SettingsDelegateTest, PersonalFlavorStartsWithoutShortcut) {
  EXPECT_EQ(delegate().storedKeyCode(), -1);
  EXPECT_EQ(delegate().storedModifiers(), 0);
  EXPECT_EQ(delegate().storedShortcutLabel().toStdString(), "None");
  // Having no shortcut counts as success: the status is 0 while the handle stays null. Status 0
  // alone therefore does not tell that a hot key is registered.
  EXPECT_EQ(delegate().applyStoredHotKey(), 0);
  EXPECT_EQ(delegate().hotKeyRef(), nullptr);
  EXPECT_EQ(CountMessagesStartingWith("hotKey none"), 1);
}

TEST_F(SettingsDelegateTest, StoredShortcutRegistersOnceAndLogsItsLabel) {
  storeShortcut(45, 0x1C0000, "N");
  EXPECT_EQ(delegate().storedShortcutLabel().toStdString(), "⌃⌥⌘N");
  EXPECT_EQ(delegate().applyStoredHotKey(), 0);
  EXPECT_NE(delegate().hotKeyRef(), nullptr);
  // A second registration of the same combination would be refused: twice
  // in a row must leave exactly one.
  EXPECT_EQ(delegate().applyStoredHotKey(), 0);
  EXPECT_EQ(CountMessagesStartingWith("hotKey register label=⌃⌥⌘N status=0"), 2);
  // Another client can no longer take it.
  hmtest::KeyGrabber other("n", "control+mod1+mod4");
  EXPECT_FALSE(other.ok());
}

TEST_F(SettingsDelegateTest, LabelsForUnusualStoredValues) {
  storeShortcut(96, 0, "F5");
  EXPECT_EQ(delegate().storedShortcutLabel().toStdString(), "F5");
  EXPECT_EQ(delegate().applyStoredHotKey(), 0) << "no modifiers registers the key alone";
  // Without a stored key label the text falls back to "?", and the symbols of the modifiers still
  // go in front of it.
  defaults().removeObjectForKey(hm_settings::kHotKeyKeyLabel);
  EXPECT_EQ(delegate().storedShortcutLabel().toStdString(), "?");
  // 0x1E0000 is all four modifiers (0x20000 + 0x40000 + 0x80000 + 0x100000). The extra 0x10000
  // adds no symbol to the label, and the order of the symbols is fixed.
  defaults().setInteger(0x1E0000 | 0x10000, hm_settings::kHotKeyModifiers);
  EXPECT_EQ(delegate().storedShortcutLabel().toStdString(), "⌃⌥⇧⌘?");
}

TEST_F(SettingsDelegateTest, TakenCombinationFailsWithoutHandle) {
  hmtest::KeyGrabber other("n", "control+mod1+mod4");
  ASSERT_TRUE(other.ok());
  storeShortcut(45, 0x1C0000, "N");
  // The exact error number is left open: it only has to differ from 0, and the log line must carry
  // the same number that the caller got.
  const int32_t status = delegate().applyStoredHotKey();
  EXPECT_NE(status, 0);
  EXPECT_EQ(delegate().hotKeyRef(), nullptr);
  EXPECT_EQ(CountMessagesStartingWith("hotKey register label=⌃⌥⌘N status=" + std::to_string(status)), 1);
}

TEST_F(SettingsDelegateTest, HotKeyHandlerChecksSignatureAndId) {
  struct Case {
    const char* name;
    bool hasID;
    EventHotKeyID id;
    OSStatus result;
  };
  // Only the first row matches in both signature and id, so only it may return noErr. The others
  // return eventNotHandledErr and must queue nothing.
  const Case kCases[] = {
      {"ours", true, {kHMHotKeySignature, 1}, noErr},
      {"other signature", true, {0x41424344, 1}, eventNotHandledErr},
      {"id 2", true, {kHMHotKeySignature, 2}, eventNotHandledErr},
      {"no identifier", false, {0, 0}, eventNotHandledErr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HMEvent event;
    event.eventClass = kEventClassKeyboard;
    event.eventKind = kEventHotKeyPressed;
    event.hasHotKeyID = c.hasID;
    event.hotKeyID = c.id;
    EXPECT_EQ(HMHotKeyPressed(nullptr, &event, &delegate()), c.result);
  }
  EXPECT_EQ(CountMessagesStartingWith("hotKeyPressed"), 0) << "the work is queued, not done inline";
  ASSERT_TRUE(SpinUntil([] { return CountMessagesStartingWith("hotKeyPressed") == 1; }, 5));
  // The press started a dismiss (this process has no permission: the run is denied).
  EXPECT_TRUE(SpinUntil([] { return CountMessagesStartingWith("dismissNotifications outcome") == 1; }, 30));
  // Counted again after the longer wait for the dismiss: by then a press queued by one of the
  // other three rows would have had time to show up.
  EXPECT_EQ(CountMessagesStartingWith("hotKeyPressed"), 1);
}

// One key press during a recording and the state expected after it. The stored label and modifiers
// are those in force afterwards, so a cancelled or rejected press lists the earlier ⌃⌥⌘N with
// 0x1C0000, and a saved one lists its own. The beeps are those of this press alone.
struct RecorderCase {
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
  quint32 nativeModifiers;
  bool staysRecording;
  const char* storedLabel;  // the value label afterwards
  int64_t storedModifiers;
  const char* note;
  bool orange;
  int beeps;
};

// Escape by itself cancels, but with Command it is a key like any other and gets saved. Shift does
// not count as a modifier for letters or Escape, while an F key needs none at all. Caps Lock
// arrives as native bit 0x2 and leaves no trace: ⌘K is stored as plain 0x100000. Rejected presses
// keep the recording going, beep once and turn the note orange.
const RecorderCase kRecorderCases[] = {
    {"escape cancels", Qt::Key_Escape, Qt::NoModifier, 0, false, "⌃⌥⌘N", 0x1C0000, kHMShortcutNote, false, 0},
    {"command-escape", Qt::Key_Escape, Qt::MetaModifier, 0, false, "⌘⎋", 0x100000, kHMSavedNote, false, 0},
    {"shift-escape rejected", Qt::Key_Escape, Qt::ShiftModifier, 0, true, "⌃⌥⌘N", 0x1C0000, kHMRejectedNote,
     true, 1},
    {"shift-A rejected", Qt::Key_A, Qt::ShiftModifier, 0, true, "⌃⌥⌘N", 0x1C0000, kHMRejectedNote, true, 1},
    {"plain letter rejected", Qt::Key_Q, Qt::NoModifier, 0, true, "⌃⌥⌘N", 0x1C0000, kHMRejectedNote, true, 1},
    {"F5 alone", Qt::Key_F5, Qt::NoModifier, 0, false, "F5", 0, kHMSavedNote, false, 0},
    {"shift-F5", Qt::Key_F5, Qt::ShiftModifier, 0, false, "⇧F5", 0x20000, kHMSavedNote, false, 0},
    {"control-A", Qt::Key_A, Qt::ControlModifier, 0, false, "⌃A", 0x40000, kHMSavedNote, false, 0},
    {"control-option-space", Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier, 0, false, "⌃⌥Space",
     0xC0000, kHMSavedNote, false, 0},
    {"caps lock dropped", Qt::Key_K, Qt::MetaModifier, 0x2, false, "⌘K", 0x100000, kHMSavedNote, false, 0},
    {"a key in no place of the keyboard table", Qt::Key_MediaPlay, Qt::ControlModifier, 0, true, "⌃⌥⌘N",
     0x1C0000, "⌃Media Play can't be used as a shortcut. Try a different one.", true, 1},
    {"even without a modifier", Qt::Key_LaunchMail, Qt::NoModifier, 0, true, "⌃⌥⌘N", 0x1C0000,
     "Launch Mail can't be used as a shortcut. Try a different one.", true, 1},
};

TEST_F(SettingsDelegateTest, RecorderCases) {
  delegate().showSettingsWindow(nullptr);
  for (const RecorderCase& c : kRecorderCases) {
    SCOPED_TRACE(c.name);
    // An earlier row may have saved its own combination, so each row starts again from a
    // registered ⌃⌥⌘N, the value that cancelled and rejected rows must still show.
    storeShortcut(45, 0x1C0000, "N");
    ASSERT_EQ(delegate().applyStoredHotKey(), 0);
    delegate().toggleRecording(delegate().recordButton());
    ASSERT_NE(delegate().recordMonitor(), nullptr);
    EXPECT_EQ(delegate().hotKeyRef(), nullptr) << "no hot key while recording";
    EXPECT_EQ(delegate().recordButton()->text().toStdString(), kHMRecordingButtonTitle);
    EXPECT_EQ(text(delegate().shortcutNoteLabel()), kHMRecordingNote);

    // The beep counter is not reset between rows, so only the difference across this one press
    // says anything.
    const uint64_t beepsBefore = HMSystemBeepCount();
    press(c.key, c.modifiers, c.nativeModifiers);
    EXPECT_EQ(HMSystemBeepCount() - beepsBefore, static_cast<uint64_t>(c.beeps));
    EXPECT_EQ(delegate().recordMonitor() != nullptr, c.staysRecording);
    EXPECT_EQ(delegate().storedShortcutLabel().toStdString(), c.storedLabel);
    EXPECT_EQ(delegate().storedModifiers(), c.storedModifiers);
    EXPECT_EQ(text(delegate().shortcutNoteLabel()), c.note);
    EXPECT_EQ(HMLabelColor(delegate().shortcutNoteLabel()) == HMSystemOrangeColor(), c.orange);
    // A rejected key leaves the delegate recording. The extra toggle ends that; otherwise the
    // toggle at the start of the next row would stop a recording instead of starting one.
    if (c.staysRecording) {
      EXPECT_EQ(delegate().hotKeyRef(), nullptr);
      delegate().toggleRecording(nullptr);  // end it; the stored shortcut works again
      EXPECT_EQ(delegate().recordButton()->text().toStdString(), kHMRecordButtonTitle);
    } else {
      EXPECT_EQ(text(delegate().shortcutValueLabel()), c.storedLabel);
      EXPECT_EQ(delegate().recordButton()->text().toStdString(), kHMRecordButtonTitle);
    }
    // Holds for both branches: after a saved press it is the new combination that is registered,
    // after a cancelled or rejected one the earlier one.
    EXPECT_NE(delegate().hotKeyRef(), nullptr) << "a shortcut is registered again";
    delegate().unregisterHotKey();
  }
}

// Escape and Ctrl+W close either window, as its close button does; while a
// shortcut is being recorded Escape only ends the recording, and the
// warning of a rejected key goes with it.
TEST_F(SettingsDelegateTest, EscapeAndControlWCloseTheWindows) {
  struct Case {
    const char* name;
    bool settings;
    int key;
    Qt::KeyboardModifiers modifiers;
  };
  const Case kCases[] = {
      {"settings, Escape", true, Qt::Key_Escape, Qt::NoModifier},
      {"settings, Ctrl+W", true, Qt::Key_W, Qt::ControlModifier},
      {"setup, Escape", false, Qt::Key_Escape, Qt::NoModifier},
      {"setup, Ctrl+W", false, Qt::Key_W, Qt::ControlModifier},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.settings) {
      delegate().showSettingsWindow(nullptr);
    } else {
      delegate().showSetupWindow(nullptr);
    }
    QWidget* window = c.settings ? delegate().settingsWindow() : delegate().setupWindow();
    // Activation arrives through the event loop, and QApplication::focusWidget() gives null until
    // a window of the application is active, so the wait has to come before the focus is read.
    ASSERT_TRUE(SpinUntil([&] { return window->isActiveWindow(); }, 5));
    // The focused control shows its focus frame before any Tab.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused, c.settings ? static_cast<QWidget*>(delegate().recordButton())
                                  : static_cast<QWidget*>(delegate().setupPrimaryButton()));
    // Qt keeps this attribute on the top-level window, not on the focused control, hence the step
    // through window().
    EXPECT_TRUE(focused->window()->testAttribute(Qt::WA_KeyboardFocusChange));
    QTest::keyClick(focused, static_cast<Qt::Key>(c.key), c.modifiers);
    EXPECT_FALSE(window->isVisible());
    if (!c.settings) {
      EXPECT_EQ(delegate().trustPollTimer(), nullptr) << "closing stopped the poll";
    }
  }

  storeShortcut(45, 0x1C0000, "N");
  delegate().showSettingsWindow(nullptr);
  ASSERT_TRUE(SpinUntil([&] { return delegate().settingsWindow()->isActiveWindow(); }, 5));
  delegate().toggleRecording(nullptr);
  // These clicks travel through the application to the window, so it is the installed monitor that
  // catches them, unlike press(), which calls the recorder directly.
  QTest::keyClick(delegate().settingsWindow(), Qt::Key_Q);
  EXPECT_EQ(text(delegate().shortcutNoteLabel()), kHMRejectedNote);
  QTest::keyClick(delegate().settingsWindow(), Qt::Key_Escape);
  EXPECT_TRUE(delegate().settingsWindow()->isVisible()) << "Escape ended the recording only";
  EXPECT_EQ(delegate().recordMonitor(), nullptr);
  EXPECT_EQ(text(delegate().shortcutNoteLabel()), kHMShortcutNote);
  EXPECT_EQ(HMLabelColor(delegate().shortcutNoteLabel()), HMSecondaryLabelColor());
  // The same key as before, but the monitor is gone now, so it reaches the window and closes it.
  QTest::keyClick(delegate().settingsWindow(), Qt::Key_Escape);
  EXPECT_FALSE(delegate().settingsWindow()->isVisible());
}

// The note under the shortcut changes its text and length; the rows below
// it stay where they are, in every language's longest note too.
TEST_F(SettingsDelegateTest, RowsStayWhenTheNoteChanges) {
  storeShortcut(45, 0x1C0000, "N");
  delegate().showSettingsWindow(nullptr);
  QWidget* window = delegate().settingsWindow();
  // Pending events run first so that posted layout requests are handled, then activate() finishes
  // what is still due. Read without these, the position could be the one from before the note
  // changed.
  auto rowTop = [&] {
    QApplication::processEvents();
    window->layout()->activate();
    return delegate().autoCloseCheckbox()->mapTo(window, QPoint(0, 0)).y();
  };
  const int top = rowTop();
  const QSize size = window->size();
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  // The steps build on one another and must keep this order: the rejected key needs the recording
  // begun by the first step, Escape ends that recording, and saving starts a new one that F5 ends.
  // Each step also has to leave a note that differs from the one before.
  const Case kCases[] = {
      {"recording", [&] { delegate().toggleRecording(nullptr); }},
      {"rejected", [&] { press(Qt::Key_Q, Qt::NoModifier); }},
      {"cancelled", [&] { press(Qt::Key_Escape, Qt::NoModifier); }},
      {"saved",
       [&] {
         delegate().toggleRecording(nullptr);
         press(Qt::Key_F5, Qt::NoModifier);
       }},
      {"cleared", [&] { delegate().clearShortcut(nullptr); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const QString before = delegate().shortcutNoteLabel()->text();
    c.act();
    // Guards the two checks below: with an unchanged note, rows that stay in place would prove
    // nothing.
    EXPECT_NE(delegate().shortcutNoteLabel()->text(), before);
    EXPECT_EQ(rowTop(), top);
    EXPECT_EQ(window->size(), size);
  }
}

// A recorded shortcut names its key by what the key types in the layout in
// use now: the same place reads Y in a US layout and Z in a German one.
TEST_F(SettingsDelegateTest, ShortcutLabelFollowsTheKeyboardLayout) {
  // Sets the layout of the whole X server, which the other tests share, so the test has to end on
  // "us" again.
  auto layout = [](const char* name) {
    return hmtest::RunProcess({"/usr/bin/setxkbmap", "-layout", name}, 20).exitCode == 0;
  };
  // The stored label stays "Y" throughout. Under the German layout the text still has to become
  // ⌃Z, so it must come from key code 16 and the current layout, not from the stored label.
  storeShortcut(16, 0x40000, "Y");  // the key in the Y place of a US keyboard
  delegate().showSettingsWindow(nullptr);
  struct Case {
    const char* layout;
    const char* label;
  };
  const Case kCases[] = {{"us", "⌃Y"}, {"de", "⌃Z"}, {"us", "⌃Y"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.layout);
    ASSERT_TRUE(layout(c.layout));
    // The delegate learns of the new layout only while events are being processed, so the label is
    // polled for up to 10 seconds instead of being read once.
    EXPECT_TRUE(SpinUntil([&] { return delegate().storedShortcutLabel().toStdString() == c.label; }, 10))
        << delegate().storedShortcutLabel().toStdString();
  }
  // Keys with fixed labels keep them whatever the layout.
  ASSERT_TRUE(layout("de"));
  storeShortcut(49, 0x40000, "Space");
  EXPECT_EQ(delegate().storedShortcutLabel().toStdString(), "⌃Space");
  storeShortcut(96, 0, "F5");
  EXPECT_EQ(delegate().storedShortcutLabel().toStdString(), "F5");
  ASSERT_TRUE(layout("us"));
}

TEST_F(SettingsDelegateTest, RefusedCombinationRestoresThePreviousOne) {
  // Control and mod4 are the X names for ⌃ and ⌘, so this other client holds exactly the ⌃⌘K that
  // is recorded below.
  hmtest::KeyGrabber other("k", "control+mod4");
  ASSERT_TRUE(other.ok());
  storeShortcut(45, 0x1C0000, "N");
  delegate().showSettingsWindow(nullptr);
  ASSERT_EQ(delegate().applyStoredHotKey(), 0);
  delegate().toggleRecording(nullptr);
  press(Qt::Key_K, Qt::ControlModifier | Qt::MetaModifier);

  EXPECT_EQ(delegate().recordMonitor(), nullptr);
  EXPECT_EQ(text(delegate().shortcutNoteLabel()), "⌃⌘K is already used by another app. Try a different one.");
  EXPECT_EQ(HMLabelColor(delegate().shortcutNoteLabel()), HMSystemOrangeColor());
  EXPECT_EQ(text(delegate().shortcutValueLabel()), "⌃⌥⌘N");
  // Code, modifiers and key label have to go back together: with one of them left from ⌃⌘K, the
  // window would show one shortcut and the delegate register another.
  EXPECT_EQ(delegate().storedKeyCode(), 45);
  EXPECT_EQ(delegate().storedModifiers(), 0x1C0000);
  EXPECT_EQ(defaults().stringForKey(hm_settings::kHotKeyKeyLabel), "N");
  EXPECT_NE(delegate().hotKeyRef(), nullptr) << "the previous hot key works again";
  auto lines = MessagesStartingWith("hotKey register label=");
  ASSERT_GE(lines.size(), 2u);
  // The last two lines give the order of events: first the refused ⌃⌘K, then ⌃⌥⌘N registered again
  // with status 0. The prefix ends in "status=-", so it accepts any negative status.
  EXPECT_EQ(lines[lines.size() - 2].rfind("hotKey register label=⌃⌘K status=-", 0), 0u)
      << lines[lines.size() - 2];
  EXPECT_EQ(lines.back(), "hotKey register label=⌃⌥⌘N status=0");
}

// Only a combination another client holds is "already used"; a refusal for
// another reason (here: no display to register on) says it cannot be used.
TEST_F(SettingsDelegateTest, RefusalThatIsNotTakenSaysItCannotBeUsed) {
  storeShortcut(45, 0x1C0000, "N");
  delegate().showSettingsWindow(nullptr);
  ASSERT_EQ(delegate().applyStoredHotKey(), 0);
  delegate().toggleRecording(nullptr);
  // Copied before the variable is removed, and put back right after the press, because the last
  // check registers on that display again.
  const std::string display = xServer->display();
  unsetenv("DISPLAY");
  press(Qt::Key_A, Qt::ControlModifier);
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_EQ(text(delegate().shortcutNoteLabel()), "⌃A can't be used as a shortcut. Try a different one.");
  EXPECT_EQ(HMLabelColor(delegate().shortcutNoteLabel()), HMSystemOrangeColor());
  EXPECT_EQ(text(delegate().shortcutValueLabel()), "⌃⌥⌘N");
  EXPECT_EQ(delegate().storedKeyCode(), 45);
  EXPECT_EQ(delegate().applyStoredHotKey(), 0) << "the previous one registers again with the display back";
}

TEST_F(SettingsDelegateTest, RefusedWithoutPreviousLabelKeepsTheNewLabel) {
  hmtest::KeyGrabber other("k", "control+mod4");
  ASSERT_TRUE(other.ok());
  // Only the code is written. With no key label stored beforehand, the delegate has nothing to put
  // back for it after the refusal.
  defaults().setInteger(-1, hm_settings::kHotKeyCode);  // no label stored ever
  delegate().showSettingsWindow(nullptr);
  delegate().toggleRecording(nullptr);
  press(Qt::Key_K, Qt::ControlModifier | Qt::MetaModifier);
  EXPECT_EQ(text(delegate().shortcutValueLabel()), "None");
  EXPECT_EQ(text(delegate().shortcutNoteLabel()), "⌃⌘K is already used by another app. Try a different one.");
  EXPECT_EQ(delegate().hotKeyRef(), nullptr);
  // Going back to code -1 applies the stored value once more, and that logs this line; the refused
  // attempt does not.
  EXPECT_EQ(CountMessagesStartingWith("hotKey none"), 1);
  EXPECT_EQ(defaults().stringForKey(hm_settings::kHotKeyKeyLabel), "K") << "no label to restore";
}

TEST_F(SettingsDelegateTest, RecordTwiceLeavesStoredShortcutAndNote) {
  storeShortcut(45, 0x1C0000, "N");
  delegate().showSettingsWindow(nullptr);
  delegate().toggleRecording(nullptr);
  delegate().toggleRecording(nullptr);
  EXPECT_EQ(delegate().recordMonitor(), nullptr);
  EXPECT_NE(delegate().hotKeyRef(), nullptr);
  // Ending with the button leaves the recording note in place, whereas Escape puts the usual
  // shortcut note back. Only the button's title and the hot key return to their earlier state.
  EXPECT_EQ(text(delegate().shortcutNoteLabel()), kHMRecordingNote);
  EXPECT_EQ(delegate().recordButton()->text().toStdString(), kHMRecordButtonTitle);
}

TEST_F(SettingsDelegateTest, MonitorConsumesKeyPressesOfTheApplication) {
  storeShortcut(45, 0x1C0000, "N");
  delegate().showSettingsWindow(nullptr);
  delegate().toggleRecording(nullptr);
  QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  // True means the event was taken. The monitor swallows even a lone Shift, so the button does not
  // react, yet the recording goes on and waits for a real key.
  EXPECT_TRUE(QApplication::sendEvent(delegate().recordButton(), &shift));
  EXPECT_NE(delegate().recordMonitor(), nullptr) << "a modifier alone is no key press";
  QKeyEvent f6(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier);
  QApplication::sendEvent(delegate().recordButton(), &f6);
  EXPECT_EQ(delegate().recordMonitor(), nullptr);
  EXPECT_EQ(delegate().storedShortcutLabel().toStdString(), "F6");
  // The monitor goes with the next deferred delete; run that now.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // F7 would be as good a shortcut as F6, so a monitor that still listened would change the label.
  QKeyEvent f7(QEvent::KeyPress, Qt::Key_F7, Qt::NoModifier);
  QApplication::sendEvent(delegate().recordButton(), &f7);
  EXPECT_EQ(delegate().storedShortcutLabel().toStdString(), "F6") << "not recording any more";
}

TEST_F(SettingsDelegateTest, ClearRemovesTheShortcut) {
  storeShortcut(45, 0x1C0000, "N");
  delegate().showSettingsWindow(nullptr);
  ASSERT_EQ(delegate().applyStoredHotKey(), 0);
  // Clearing starts from a running recording on purpose: it has to end the recording as well, and
  // must not register the old ⌃⌥⌘N again as a cancelled recording would.
  delegate().toggleRecording(nullptr);
  delegate().clearShortcut(nullptr);
  EXPECT_EQ(delegate().recordMonitor(), nullptr);
  EXPECT_EQ(delegate().hotKeyRef(), nullptr);
  EXPECT_EQ(text(delegate().shortcutValueLabel()), "None");
  EXPECT_EQ(text(delegate().shortcutNoteLabel()), kHMClearedNote);
  EXPECT_EQ(defaults().stringForKey(hm_settings::kHotKeyKeyLabel), "N") << "kept, unused";
  delegate().showSettingsWindow(nullptr);
  EXPECT_EQ(text(delegate().shortcutValueLabel()), "None");
  // The one line comes from clearing; opening the window again only shows the stored state and
  // does not apply it anew.
  EXPECT_EQ(CountMessagesStartingWith("hotKey none"), 1);
}

TEST_F(SettingsDelegateTest, ClosingTheWindowWhileRecordingRegistersAgain) {
  storeShortcut(45, 0x1C0000, "N");
  delegate().showSettingsWindow(nullptr);
  delegate().toggleRecording(nullptr);
  ASSERT_EQ(delegate().hotKeyRef(), nullptr);
  // Closing has to act like a cancel. If the recording went on behind a hidden window, the stored
  // shortcut would stay unregistered.
  delegate().settingsWindow()->close();
  EXPECT_EQ(delegate().recordMonitor(), nullptr);
  EXPECT_NE(delegate().hotKeyRef(), nullptr);
  EXPECT_EQ(delegate().recordButton()->text().toStdString(), kHMRecordButtonTitle);
  EXPECT_FALSE(delegate().settingsWindow()->isVisible());
  QWidget* window = delegate().settingsWindow();
  delegate().showSettingsWindow(nullptr);
  EXPECT_EQ(delegate().settingsWindow(), window) << "the window is kept";
}

TEST_F(SettingsDelegateTest, FreshWindowShowsDefaultsInPersonalFlavor) {
  delegate().showSettingsWindow(nullptr);
  QWidget* window = delegate().settingsWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle().toStdString(), "Hollowmere Settings");
  EXPECT_EQ(window->width(), 420);
  EXPECT_GE(window->height(), 280);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(text(delegate().shortcutValueLabel()), "None");
  EXPECT_EQ(text(delegate().shortcutNoteLabel()), kInitialNote);
  EXPECT_EQ(text(delegate().settingsAccessibilityLabel()), "Not allowed yet");
  EXPECT_EQ(HMLabelColor(delegate().settingsAccessibilityLabel()), HMSystemOrangeColor());
  ASSERT_NE(delegate().autoCloseCheckbox(), nullptr);
  EXPECT_FALSE(delegate().autoCloseCheckbox()->isChecked());
  EXPECT_EQ(delegate().autoCloseCheckbox()->text().toStdString(), "Close Shortcuts Automation Banners");
  // In this flavor the check box is not merely hidden but never made, so code that uses this
  // pointer has to allow for null.
  EXPECT_EQ(delegate().openAtLoginCheckbox(), nullptr) << "personal flavor";
  EXPECT_EQ(delegate().recordButton()->text().toStdString(), kHMRecordButtonTitle);
}

TEST_F(SettingsDelegateTest, AutoCloseWithoutPermissionIsStoredButDoesNotRun) {
  delegate().showSettingsWindow(nullptr);
  delegate().autoCloseCheckbox()->click();
  EXPECT_TRUE(defaults().boolForKey(hm_settings::kAutoCloseAutomationBanners));
  // The line logs what the switch asks for, not what runs, so it appears although no closer is
  // started without the permission.
  EXPECT_EQ(CountMessagesStartingWith("autoClose want=on"), 1);
  EXPECT_EQ(delegate().autoCloser(), nullptr);
  delegate().showSettingsWindow(nullptr);
  EXPECT_TRUE(delegate().autoCloseCheckbox()->isChecked());
  delegate().autoCloseCheckbox()->click();
  EXPECT_FALSE(defaults().boolForKey(hm_settings::kAutoCloseAutomationBanners));
  EXPECT_EQ(CountMessagesStartingWith("autoClose want=off"), 1);
}

// The settings window uses the setup window's type scale, keeps its size,
// clips nothing, and its check boxes show in both appearances.
TEST_F(SettingsDelegateTest, WindowHasOneTypeScaleFixedSizeAndVisibleCheckBoxes) {
  delegate().showSettingsWindow(nullptr);
  QWidget* window = delegate().settingsWindow();
  ASSERT_NE(window, nullptr);
  window->layout()->activate();
  // Equal minimum and maximum sizes are how a Qt widget is held at one size.
  EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "titled and closable only: no resizing";
  EXPECT_EQ(window->width(), 420);
  EXPECT_GE(window->height(), 280);

  for (QAbstractButton* control : window->findChildren<QAbstractButton*>()) {
    SCOPED_TRACE(control->text().toStdString());
    EXPECT_DOUBLE_EQ(control->font().pointSizeF(), 13.0);
    EXPECT_GE(control->width(), control->sizeHint().width());
    EXPECT_GE(control->height(), control->sizeHint().height());
    // The right margin is 24 points, so in the 420 wide window no control may reach past 396. The
    // bottom margin in the next check is 22.
    EXPECT_LE(control->mapTo(window, QPoint(control->width(), control->height())).x(), window->width() - 24);
    EXPECT_LE(control->mapTo(window, QPoint(0, control->height())).y(), window->height() - 22);
  }
  for (QLabel* label : window->findChildren<QLabel*>()) {
    SCOPED_TRACE(label->text().toStdString());
    const double size = label->font().pointSizeF();
    EXPECT_TRUE(size == 12.0 || size == 13.0 || size == 15.0) << size;
    // A wrapping label's height depends on its width, so it is measured at the width it really
    // has; its size hint may assume another one.
    EXPECT_GE(label->height(), label->hasHeightForWidth() ? label->heightForWidth(label->width())
                                                          : label->sizeHint().height());
    EXPECT_LE(label->mapTo(window, QPoint(label->width(), 0)).x(), window->width() - 24);
  }

  // The rim of an unchecked box stands out from the window around it.
  auto rimContrast = [&](QCheckBox* box) {
    // Measures how far the rim differs from the window in lightness and returns the largest
    // difference found. The rim is the outer two pixels of the indicator on each side: across
    // columns 0 to 15 that is 0, 1, 14 and 15. Widget coordinates are used directly as image
    // pixels, which holds at a device pixel ratio of 1. The box is unchecked first, so no check
    // mark is drawn in the indicator.
    box->setChecked(false);
    const QImage image = box->grab().toImage();
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    // The window's colour as drawn, right of the text.
    const int background = image.pixelColor(image.width() - 1, image.height() / 2).lightness();
    int most = 0;
    for (int x = indicator.left(); x <= indicator.right(); ++x) {
      for (int y = indicator.top(); y <= indicator.bottom(); ++y) {
        const bool rim = x - indicator.left() < 2 || indicator.right() - x < 2 || y - indicator.top() < 2 ||
                         indicator.bottom() - y < 2;
        if (rim) most = std::max(most, std::abs(image.pixelColor(x, y).lightness() - background));
      }
    }
    return most;
  };
  QCheckBox* box = delegate().autoCloseCheckbox();
  ASSERT_NE(box, nullptr);
  // Lightness runs from 0 to 255, so against a white window at 255 some rim pixel must be at 210
  // or darker.
  EXPECT_GE(rimContrast(box), 45) << "light";
  // Style and palette belong to the whole application and would carry the dark look into later
  // tests, so both are noted here and set again at the end. Only the style's name is kept, because
  // setting another style deletes the old object.
  const QString style = QApplication::style()->name();
  const QPalette palette = QApplication::palette();
  HMApplyDarkAppearance();
  QCoreApplication::processEvents();
  // Shows that the dark look has really reached the box; otherwise the next check could measure
  // the light look a second time and pass.
  EXPECT_LT(box->grab().toImage().pixelColor(box->width() - 1, box->height() / 2).lightness(), 128);
  EXPECT_GE(rimContrast(box), 45) << "dark";
  QApplication::setStyle(QStyleFactory::create(style));
  QApplication::setPalette(palette);
}

}  // namespace
