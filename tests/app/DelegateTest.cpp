// The delegate in this process. The test executable sits in no bundle, so
// the flavor is "personal" and the display name "Hollowmere".
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include <unistd.h>

#include "app/AppDelegate.h"
#include "logs/StatePaths.h"
#include "platform/hmsim/SimRoot.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestSupport.h"

using hmapptest::CountMessagesStartingWith;
using hmapptest::DelegateFixture;
using hmapptest::MessagesStartingWith;
using hmapptest::SpinFor;
using hmapptest::SpinUntil;

namespace {

// Drives one HMAppDelegate with hand-made clicks, menu choices, key presses and window closes,
// then reads the result from the status log, the tray title and the windows. A dismissal outlives
// the call that starts it, so a test spins Qt's loop with WaitForDismissIdle before it looks at
// the outcome. Where no trust has been granted to the test executable, a run ends in accessDenied,
// which is also what brings up the setup window. The tests count log messages, and the fixture
// gives each test its own environment and delegate so that those counts start afresh.
const char kOutcomeDenied[] =
    "dismissNotifications outcome status=accessDenied dismissed=0 remaining=0 elapsedMs=";
// This and the next constant are whole messages and are compared for equality. The outcome text
// above stops before the elapsed time, which changes from run to run, so it can only be matched as
// a prefix.
const char kSkipped[] = "dismissNotifications skipped reason=inFlight";
const char kShowingSetup[] = "accessibility unavailable from running app; showing setup";

// Counts equal messages, adding 0 or 1 for each. A prefix count would not do for the bare
// "dismissNotifications", because the started, skipped and outcome lines begin with the same word.
int exactCount(const std::string& message) {
  int n = 0;
  for (const std::string& m : hmapptest::StatusLogMessages()) n += m == message;
  return n;
}

class DelegateTest : public ::testing::Test {
 protected:
  // Declared before app so that the delegate is built inside the scratch environment and is gone
  // before the environment is taken down. Swapping the two members would break both.
  hmtest::ScratchEnv env;
  DelegateFixture app;
  HMAppDelegate& delegate() { return *app.delegate; }
};

// A right click, or a left click with the control bit 0x40000, opens the menu and starts no run.
// Other rows start a run and leave the menu alone, including type 0, which stands for a click with
// no event.
TEST_F(DelegateTest, ClickDispatchByEventTypeAndModifiers) {
  struct Case {
    const char* name;
    long type;
    unsigned long modifiers;
    bool opensMenu;
    const char* logged;
  };
  // The log writes modifiers in decimal: 0x40000 appears as 262144. With device bits the input
  // 0x40000 | 0x2101 is 270593 and must still log 262144, while 0xFFFF alone logs 0 and acts as a
  // plain click.
  const Case kCases[] = {
      {"plain left click", 2, 0, false, "handleClick type=2 modifiers=0"},
      {"right click", 4, 0, true, "handleClick type=4 modifiers=0"},
      {"control-left click", 2, 0x40000, true, "handleClick type=2 modifiers=262144"},
      {"option-left click", 2, 0x80000, false, "handleClick type=2 modifiers=524288"},
      {"command-left click", 2, 0x100000, false, "handleClick type=2 modifiers=1048576"},
      {"shift-left click", 2, 0x20000, false, "handleClick type=2 modifiers=131072"},
      {"no current event", 0, 0, false, "handleClick type=0 modifiers=0"},
      {"right click with option", 4, 0x80000, true, "handleClick type=4 modifiers=524288"},
      // Device-dependent low bits are masked off before anything reads them.
      {"control-left with device bits", 2, 0x40000 | 0x2101, true, "handleClick type=2 modifiers=262144"},
      {"device bits alone", 2, 0xFFFF, false, "handleClick type=2 modifiers=0"},
  };
  delegate().installStatusItem();
  delegate().refreshStatusItem();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // All rows share one delegate and one log, so each row measures growth from its own starting
    // counts instead of absolute numbers.
    int menusBefore = delegate().menuPopUpCount();
    int runsBefore = CountMessagesStartingWith("dismissNotifications started");
    // The event is passed in directly, so this path does not depend on a remembered click.
    delegate().handleStatusItemClick(nullptr, HMStatusItemEvent{c.type, c.modifiers});
    EXPECT_EQ(MessagesStartingWith("handleClick").back(), c.logged);
    if (c.opensMenu) {
      EXPECT_EQ(delegate().menuPopUpCount(), menusBefore + 1);
      EXPECT_TRUE(delegate().menu()->isVisible());
      EXPECT_FALSE(delegate().dismissInFlight());
      // Hidden again so that the next menu row's visibility check can only be met by its own
      // pop-up.
      delegate().menu()->hide();
    } else {
      EXPECT_EQ(delegate().menuPopUpCount(), menusBefore);
      EXPECT_TRUE(delegate().dismissInFlight());
      // The run must end before the next row, otherwise a following left click would be dropped as
      // in flight and its started count would not grow.
      ASSERT_TRUE(hmapptest::WaitForDismissIdle(delegate()));
    }
    EXPECT_EQ(CountMessagesStartingWith("dismissNotifications started"), runsBefore + (c.opensMenu ? 0 : 1));
  }
}

TEST_F(DelegateTest, TrayActivationReadsTheRememberedClick) {
  delegate().installStatusItem();
  // The call with one argument takes its event from here, whereas the table test above hands the
  // event over itself. Type 4 makes the first call open the menu.
  delegate().setLastStatusItemEvent(HMStatusItemEvent{4, 0});
  delegate().handleStatusItemClick(delegate().statusItem());
  EXPECT_EQ(delegate().menuPopUpCount(), 1);
  delegate().menu()->hide();
  // The event is used once: an action without a new click has no event.
  delegate().handleStatusItemClick(delegate().statusItem());
  EXPECT_EQ(MessagesStartingWith("handleClick").back(), "handleClick type=0 modifiers=0");
  // With no event the click counts as a plain one and starts a run. The test ends while that run
  // is still in flight, so teardown also covers destroying a busy delegate.
  EXPECT_TRUE(delegate().dismissInFlight());
}

// Qt's loop does not turn between the two calls, so the second one meets a run that has not yet
// reported. It is dropped, not queued: one skip line, one start and one outcome.
TEST_F(DelegateTest, SecondRequestDuringARunIsDropped) {
  delegate().installStatusItem();
  delegate().dismissNotifications();
  delegate().dismissNotifications();
  EXPECT_EQ(exactCount(kSkipped), 1);
  ASSERT_TRUE(hmapptest::WaitForDismissIdle(delegate()));
  EXPECT_EQ(CountMessagesStartingWith("dismissNotifications started"), 1);
  EXPECT_EQ(CountMessagesStartingWith(kOutcomeDenied), 1);
  // The bare line is written for an accepted request only; the dropped one leaves just its skip
  // line.
  EXPECT_EQ(exactCount("dismissNotifications"), 1);

  // After the outcome a request starts a new run.
  delegate().dismissNotifications();
  ASSERT_TRUE(hmapptest::WaitForDismissIdle(delegate()));
  EXPECT_EQ(CountMessagesStartingWith("dismissNotifications started"), 2);
  EXPECT_EQ(exactCount(kSkipped), 1);
}

TEST_F(DelegateTest, RunLogsInOrderAndRestoresTheTitle) {
  delegate().installStatusItem();
  QSignalSpy titles(&delegate(), &HMAppDelegate::statusItemTitleChanged);
  // The working look is drawn before the run asks anyone anything (the
  // refresh asks the trust list and the daemon).
  const int refreshesBefore = CountMessagesStartingWith("refreshStatusItem");
  // Both start values are ones the checks below reject: -1 can't equal a count, and ready is not
  // working. If no title change comes during the call, the test fails instead of passing by
  // default.
  int refreshesAtFirstTitle = -1;
  HMStatusLook lookAtFirstTitle = HMStatusLook::ready;
  // The slot runs inside dismissNotifications, at the moment the title changes, and keeps the
  // first change only. That is why the two checks after the call need no spinning.
  QObject::connect(&delegate(), &HMAppDelegate::statusItemTitleChanged, &delegate(), [&] {
    if (refreshesAtFirstTitle >= 0) return;
    refreshesAtFirstTitle = CountMessagesStartingWith("refreshStatusItem");
    lookAtFirstTitle = delegate().statusItemLook();
  });
  delegate().dismissNotifications();
  EXPECT_EQ(refreshesAtFirstTitle, refreshesBefore);
  EXPECT_EQ(lookAtFirstTitle, HMStatusLook::working);
  ASSERT_TRUE(hmapptest::WaitForDismissIdle(delegate()));
  std::vector<std::string> run;
  for (const std::string& m : hmapptest::StatusLogMessages()) {
    // Keeps the run, refresh and setup lines and drops everything else. The outcome is shortened
    // to one word because its elapsed time can't be predicted.
    if (m.rfind("dismissNotifications", 0) == 0 || m.rfind("refreshStatusItem", 0) == 0 || m == kShowingSetup)
      run.push_back(m.rfind(kOutcomeDenied, 0) == 0 ? "outcome" : m);
  }
  // One refresh comes before the start, one after it and one after the outcome. The setup window
  // is announced last, when the look has already been refreshed.
  std::vector<std::string> expected = {
      "dismissNotifications",
      "refreshStatusItem available=false visible=true",
      "dismissNotifications started",
      "refreshStatusItem available=false visible=true",
      "outcome",
      "refreshStatusItem available=false visible=true",
      kShowingSetup,
  };
  // The setup window polls: its own refresh lines may follow.
  ASSERT_GE(run.size(), expected.size());
  // The size check before this makes the resize a pure cut. On a shorter list it would pad with
  // empty strings and blur the failure.
  run.resize(expected.size());
  EXPECT_EQ(run, expected);
  ASSERT_GE(titles.count(), 2);
  // The run title at once (before the refresh asks anyone), then the normal
  // look of a process without access.
  EXPECT_EQ(titles.at(0).at(0).toString(), QString::fromUtf8("HM\u2026"));
  EXPECT_EQ(titles.at(1).at(0).toString(), "HM!");
  EXPECT_EQ(delegate().statusItemTitle(), "HM!");
  EXPECT_TRUE(delegate().statusItemImageName().isEmpty());
}

// The first denied run shows the setup window and sets the prompted flag. Later denied runs still
// log their outcome but don't bring the window back once the user has closed it.
TEST_F(DelegateTest, AccessDeniedOpensTheSetupWindowOncePerProcess) {
  delegate().installStatusItem();
  EXPECT_FALSE(delegate().promptedAccessibilityThisRun());
  delegate().dismissNotifications();
  ASSERT_TRUE(hmapptest::WaitForDismissIdle(delegate()));
  ASSERT_NE(delegate().setupWindow(), nullptr);
  EXPECT_TRUE(delegate().setupWindow()->isVisible());
  EXPECT_TRUE(delegate().promptedAccessibilityThisRun());
  // Closing only hides the window; the delegate keeps the object, so the pointer can still be
  // asked about visibility afterwards.
  delegate().setupWindow()->close();
  EXPECT_FALSE(delegate().setupWindow()->isVisible());

  delegate().dismissNotifications();
  ASSERT_TRUE(hmapptest::WaitForDismissIdle(delegate()));
  EXPECT_FALSE(delegate().setupWindow()->isVisible());
  EXPECT_EQ(CountMessagesStartingWith(kOutcomeDenied), 2);
  EXPECT_EQ(exactCount(kShowingSetup), 1);
}

TEST_F(DelegateTest, MenuItemsOfThePersonalFlavor) {
  delegate().installStatusItem();
  QMenu* menu = delegate().menu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->title(), "Hollowmere");
  // An empty title marks a separator, and an empty shortcut an item without a key equivalent.
  struct Item {
    QString title;
    QString shortcut;
  };
  const Item kItems[] = {
      {"Dismiss Notifications", ""},
      {"", ""},
      {QString::fromUtf8("Set Up Accessibility\u2026"), ""},
      {QString::fromUtf8("Settings\u2026"), "Ctrl+,"},
      {"Run Self-Check", ""},
      {"", ""},
      {"Quit Hollowmere", "Ctrl+Q"},
  };
  QList<QAction*> actions = menu->actions();
  // Must stop the test on a mismatch, since the loop indexes both lists by the same number.
  ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(kItems)));
  for (size_t i = 0; i < std::size(kItems); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(actions[i]->isSeparator(), kItems[i].title.isEmpty());
    EXPECT_EQ(actions[i]->text(), kItems[i].title);
    EXPECT_EQ(actions[i]->shortcut().toString(), kItems[i].shortcut);
    EXPECT_TRUE(actions[i]->isEnabled());
  }
  EXPECT_EQ(actions[2], delegate().accessibilityMenuItem());

  // At the default font every title and key equivalent fits its row.
  menu->popup(QPoint(100, 100));
  // Row geometry is read from the menu as laid out on screen, so it has to be visible before
  // measuring.
  ASSERT_TRUE(SpinUntil([&] { return menu->isVisible(); }, 2));
  QFontMetrics metrics(menu->font());
  for (QAction* action : actions) {
    if (action->isSeparator()) continue;
    SCOPED_TRACE(action->text().toStdString());
    // Adds the widths of title and native key text. The row must be strictly wider than the sum,
    // so that the two can't touch.
    int needed = metrics.horizontalAdvance(action->text()) +
                 metrics.horizontalAdvance(action->shortcut().toString(QKeySequence::NativeText));
    EXPECT_GT(menu->actionGeometry(action).width(), needed);
    EXPECT_GE(menu->actionGeometry(action).height(), metrics.height());
  }
  menu->hide();
}

TEST_F(DelegateTest, KeyEquivalentsWorkWhileTheMenuIsOpen) {
  delegate().installStatusItem();
  delegate().handleStatusItemClick(nullptr, HMStatusItemEvent{4, 0});
  QMenu* menu = delegate().menu();
  ASSERT_TRUE(SpinUntil([&] { return menu->isVisible(); }, 2));
  // A key without an equivalent leaves the menu open.
  QTest::keyClick(menu, Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(delegate().settingsWindow(), nullptr);
  // Ctrl+comma is the Settings item's shortcut. Sent to the open menu, it must both close the menu
  // and show the window.
  QTest::keyClick(menu, Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_FALSE(menu->isVisible());
  ASSERT_NE(delegate().settingsWindow(), nullptr);
  EXPECT_TRUE(delegate().settingsWindow()->isVisible());
}

TEST_F(DelegateTest, ClosingTheSettingsWindowEndsARecording) {
  delegate().installStatusItem();
  delegate().showSettingsWindow(nullptr);
  QWidget* settings = delegate().settingsWindow();
  ASSERT_NE(settings, nullptr);
  ASSERT_NE(delegate().recordButton(), nullptr);

  // Not recording: the close only resets the record button.
  int hotKeyLines = CountMessagesStartingWith("hotKey");
  settings->close();
  EXPECT_EQ(delegate().recordButton()->text(), "Record Shortcut");
  EXPECT_EQ(CountMessagesStartingWith("hotKey"), hotKeyLines);

  delegate().showSettingsWindow(nullptr);
  delegate().toggleRecording(delegate().recordButton());
  ASSERT_NE(delegate().recordMonitor(), nullptr);
  settings->close();
  EXPECT_EQ(delegate().recordMonitor(), nullptr);
  EXPECT_EQ(delegate().recordButton()->text(), "Record Shortcut");
  // The stored shortcut is applied again right away.
  EXPECT_EQ(CountMessagesStartingWith("hotKey"), hotKeyLines + 1);
  // After two closes it is still the same window object, reused rather than rebuilt.
  EXPECT_EQ(delegate().settingsWindow(), settings);
}

TEST_F(DelegateTest, MenuAndLookFollowTheAccessibilityPermission) {
  delegate().installStatusItem();
  delegate().refreshStatusItem();
  EXPECT_EQ(delegate().statusItemTitle(), "HM!");
  QAction* item = delegate().accessibilityMenuItem();

  delegate().handleStatusItemClick(nullptr, HMStatusItemEvent{4, 0});
  EXPECT_EQ(item->text(), QString::fromUtf8("Set Up Accessibility\u2026"));
  EXPECT_FALSE(item->isChecked());
  delegate().menu()->hide();

  // Trust is keyed by the executable's real path. The grant reaches the existing delegate without
  // a restart: the next menu opening already shows the new text and check mark.
  ASSERT_EQ(hmtest::RunHmsim({"trust", "grant", hmapptest::SelfExecutable()}).exitCode, 0);
  delegate().handleStatusItemClick(nullptr, HMStatusItemEvent{4, 0});
  EXPECT_EQ(item->text(), "Accessibility Allowed");
  EXPECT_TRUE(item->isChecked());
  delegate().menu()->hide();
  delegate().refreshStatusItem();
  EXPECT_EQ(delegate().statusItemTitle(), "HM");
  EXPECT_EQ(MessagesStartingWith("refreshStatusItem").back(),
            "refreshStatusItem available=true visible=true");

  // Choosing the item opens the setup window in both states.
  item->trigger();
  ASSERT_NE(delegate().setupWindow(), nullptr);
  EXPECT_TRUE(delegate().setupWindow()->isVisible());
  // Triggering a checkable action flips its mark, so this shows that the mark still follows the
  // permission and not the click.
  EXPECT_TRUE(item->isChecked());
}

// The self-check's line goes to standard output as before and shows in a
// small window that leaves the application running.
TEST_F(DelegateTest, RunSelfCheckShowsItsLineInASmallWindow) {
  struct Case {
    const char* name;
    int result;
    const char* line;
    QString text;
  };
  // The first line carries <x>, which rich text would swallow as a tag. The result decides the
  // headline: 1 reports a problem, 0 a pass.
  const Case kCases[] = {
      {"untrusted", 1, "trusted=false notificationCenterPid=0 targets=0 <x>", "Self-check found a problem."},
      {"trusted", 0, "trusted=true notificationCenterPid=42 targets=3", "Self-check passed."},
  };
  delegate().installStatusItem();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int runs = 0;
    // Stands in for the real self-check: prints the row's line, counts the call and returns the
    // row's result. It holds references to this row's variables, so each row installs its own
    // before triggering.
    delegate().setSelfCheckCommand([&runs, &c] {
      std::printf("%s\n", c.line);
      return ++runs, c.result;
    });
    // Standard output caught here sees the line all the same.
    hmtest::ScratchEnv scratch;
    const std::string out = scratch.path("stdout.txt");
    // Empties the buffer first, so that earlier output doesn't end up in the captured file.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    FILE* file = std::fopen(out.c_str(), "w");
    ASSERT_NE(file, nullptr);
    dup2(fileno(file), STDOUT_FILENO);
    for (QAction* action : delegate().menu()->actions()) {
      if (action->text() == "Run Self-Check") action->trigger();
    }
    // Flushed while the file is still in place; after the restore, buffered text would go to the
    // real output and the file would stay empty.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::fclose(file);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(hmtest::ReadFile(out), std::string(c.line) + "\n");
    QMessageBox* window = delegate().selfCheckWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Hollowmere Self-Check");
    EXPECT_EQ(window->text(), c.text);
    EXPECT_EQ(window->informativeText(), c.line);
    // This is the object name Qt itself gives the label that holds a message box's informative
    // text.
    auto* label = window->findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << "the line is no markup";
    EXPECT_FALSE(window->isModal());
  }
}

}  // namespace
