// The setup window in this process ("personal" flavor, name "Hollowmere").
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <filesystem>

#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "app/SetupWindow.h"
#include "ax/AXHelpers.h"
#include "platform/UserDefaults.h"
#include "platform/hmsim/SimRoot.h"
#include "platform/hmsim/Trust.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestSupport.h"

using hmapptest::CountMessagesStartingWith;
using hmapptest::MessagesStartingWith;
using hmapptest::SpinFor;
using hmapptest::SpinUntil;

namespace {

// Exercises the setup window through the delegate in this process, together with the texts and the
// settings addresses behind it. Showing the window starts a one-second poll that rereads the
// permission and updates the window and the status item alike; closing it ends the poll. Trust is
// granted or revoked through the simulator, opened addresses are read back from its workspace, and
// the log supplies tick counts. The last two tests call the text and address functions directly,
// without a window.
const char kFirstURL[] =
    "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Accessibility";
const char kSecondURL[] = "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

class SetupWindowTest : public ::testing::Test {
 protected:
  // The fixture's members exist before SetUp runs, so the scratch environment is already in place
  // when the path is worked out.
  void SetUp() override { std::filesystem::create_directories(HMSimPath("workspace")); }
  HMAppDelegate& delegate() { return *app.delegate; }
  // Searched anew on each call and therefore valid only while a setup window exists. The order of
  // the result is relied on when single labels are picked by index.
  QList<QLabel*> labels() { return delegate().setupWindow()->findChildren<QLabel*>(); }
  // One address per line in the order of opening, repeats included, so pressing the button twice
  // gives two entries.
  std::vector<std::string> opened() {
    return hmtest::SplitLines(hmtest::ReadFile(HMSimPath("workspace/opened")));
  }
  void grantTrust() {
    // A failed ASSERT in a helper returns from the helper only; the calling test goes on.
    ASSERT_EQ(hmtest::RunHmsim({"trust", "grant", hmapptest::SelfExecutable()}).exitCode, 0);
  }
  // Every label as tall as its wrapped text needs, inside the margins.
  void expectNothingClipped() {
    QWidget* window = delegate().setupWindow();
    // A changed text leaves the layout pending until the event loop runs. Activating it now brings
    // the geometry up to date before it is measured.
    window->layout()->activate();
    for (QLabel* label : labels()) {
      SCOPED_TRACE(label->text().toStdString());
      EXPECT_GE(label->height(), label->heightForWidth(label->width()));
      // QRect's right() is the last pixel inside, left plus width minus 1. In the 460 wide window
      // a label at 24 with width 412 ends at 435, within the limit of 436.
      EXPECT_LE(label->geometry().right(), window->width() - 24);
      EXPECT_LE(label->geometry().bottom(), window->height() - 22);
    }
    QPushButton* button = delegate().setupPrimaryButton();
    // The button's text changes between the two states, so its size is held against the hint for
    // the current text.
    EXPECT_GE(button->width(), button->sizeHint().width());
    EXPECT_GE(button->height(), button->sizeHint().height());
    EXPECT_LE(button->geometry().bottom(), window->height() - 22);
  }
  // Presses Return in the active setup window.
  void pressReturn() {
    QWidget* window = delegate().setupWindow();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The key goes to the window, not to the button, so this passes only if the window itself
    // routes Return to its primary action.
    QTest::keyClick(window, Qt::Key_Return);
  }

  // Declared before app because members are built in order and destroyed in reverse: the delegate
  // starts and ends inside the scratch environment.
  hmtest::ScratchEnv env;
  hmapptest::DelegateFixture app;
};

TEST_F(SetupWindowTest, BuiltWithItsTextsFontsAndWidth) {
  delegate().installStatusItem();
  delegate().showSetupWindow(nullptr);
  QWidget* window = delegate().setupWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Set Up Hollowmere");
  EXPECT_EQ(window->width(), 460);
  // A closed window is hidden, not destroyed, so the delegate's pointer stays usable after closing
  // and the same window can be shown again.
  EXPECT_FALSE(window->testAttribute(Qt::WA_DeleteOnClose));

  struct Row {
    QString text;
    double points;
    QFont::Weight weight;
  };
  const Row kRows[] = {
      {"Allow Accessibility", 20, QFont::DemiBold},
      {"Hollowmere clears notification banners by pressing their close buttons for you. macOS "
       "calls this Accessibility access. It only looks at Notification Center, and nothing "
       "leaves your Mac.",
       13, QFont::Normal},
      {"1. Click Open Accessibility Settings.\n2. Turn on Hollowmere in the list.\n3. Come back "
       "here. This window updates by itself.",
       13, QFont::Normal},
      {"Already on, but it still asks? Select Hollowmere in the list, remove it with the minus "
       "button, then click Open Accessibility Settings again and turn it on.",
       12, QFont::Normal},
      {QString::fromUtf8("Waiting for Accessibility access\u2026"), 13, QFont::Medium},
  };
  QList<QLabel*> found = labels();
  // Stops the test on a wrong count, since the loop and the checks after it index the list
  // directly.
  ASSERT_EQ(found.size(), static_cast<qsizetype>(std::size(kRows)));
  expectNothingClipped();
  for (size_t i = 0; i < std::size(kRows); ++i) {
    SCOPED_TRACE(i);
    QLabel* label = found[static_cast<qsizetype>(i)];
    EXPECT_EQ(label->text(), kRows[i].text);
    EXPECT_DOUBLE_EQ(label->font().pointSizeF(), kRows[i].points);
    EXPECT_EQ(label->font().weight(), kRows[i].weight);
    EXPECT_TRUE(label->wordWrap());
    // Nothing clipped: the label is as tall as its wrapped text needs.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_LE(label->geometry().right(), window->width() - 24);
  }
  EXPECT_EQ(delegate().setupStatusLabel(), found[4]);
  EXPECT_EQ(found[0]->geometry().left(), 24);
  EXPECT_EQ(found[0]->geometry().top(), 22);
  // The text column is the window's width less a margin of 24 on either side: 412.
  EXPECT_EQ(found[1]->width(), 460 - 48);

  QPushButton* button = delegate().setupPrimaryButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "Open Accessibility Settings");
  EXPECT_TRUE(button->isDefault());
  EXPECT_GE(button->width(), button->sizeHint().width());
  EXPECT_LE(button->geometry().bottom(), window->height() - 22);
  EXPECT_EQ(button->geometry().left(), 24);
}

TEST_F(SetupWindowTest, ShowingAgainReusesTheWindowAndRestartsThePoll) {
  delegate().installStatusItem();
  delegate().showSetupWindow(nullptr);
  QWidget* window = delegate().setupWindow();
  QTimer* firstPoll = delegate().trustPollTimer();
  ASSERT_NE(firstPoll, nullptr);
  EXPECT_TRUE(firstPoll->isActive());
  EXPECT_EQ(firstPoll->interval(), 1000);

  delegate().showSetupWindow(nullptr);
  EXPECT_EQ(delegate().setupWindow(), window);
  ASSERT_NE(delegate().trustPollTimer(), nullptr);
  // A different timer object shows that the poll was started afresh, not left running from the
  // first call.
  EXPECT_NE(delegate().trustPollTimer(), firstPoll);
  EXPECT_TRUE(delegate().trustPollTimer()->isActive());
  int setupWindows = 0;
  // topLevelWidgets includes hidden windows, so a second setup window would be counted even if it
  // were not showing.
  for (QWidget* w : QApplication::topLevelWidgets()) setupWindows += w->windowTitle() == "Set Up Hollowmere";
  EXPECT_EQ(setupWindows, 1);
}

TEST_F(SetupWindowTest, PollTicksEverySecondUntilTheWindowCloses) {
  delegate().installStatusItem();
  delegate().showSetupWindow(nullptr);
  // Opening the window may have logged lines of its own, so only the difference from here on
  // counts as ticks.
  int before = CountMessagesStartingWith("refreshStatusItem");
  SpinFor(2.5);
  int ticks = CountMessagesStartingWith("refreshStatusItem") - before;
  // In 2.5 seconds ticks fall due at 1 and 2 seconds. A third is tolerated because timers and the
  // wait itself are not exact.
  EXPECT_GE(ticks, 2);
  EXPECT_LE(ticks, 3);

  delegate().setupWindow()->close();
  // Checked without turning the event loop, so the poll has to be dropped within the close itself.
  EXPECT_EQ(delegate().trustPollTimer(), nullptr);
  int afterClose = CountMessagesStartingWith("refreshStatusItem");
  // Long enough for two more ticks, had the poll gone on.
  SpinFor(2.2);
  EXPECT_EQ(CountMessagesStartingWith("refreshStatusItem"), afterClose);
}

TEST_F(SetupWindowTest, GrantWhileOpenTurnsToAllowedWithinASecond) {
  delegate().installStatusItem();
  delegate().refreshStatusItem();
  delegate().showSetupWindow(nullptr);
  EXPECT_EQ(delegate().statusItemTitle(), "HM!");
  grantTrust();
  // The poll alone brings the change; nothing here refreshes by hand. The limit covers two full
  // intervals, so one late tick does not fail the test.
  ASSERT_TRUE(SpinUntil([&] { return delegate().setupPrimaryButton()->text() == "Done"; }, 2.5));
  EXPECT_EQ(delegate().setupStatusLabel()->text(),
            "Allowed. Click the menu bar icon to clear notifications.");
  // The new status text and button title have different lengths, so the fit is checked again after
  // each change of state.
  expectNothingClipped();
  // The status item changed at the same tick; the window stays open.
  EXPECT_EQ(delegate().statusItemTitle(), "HM");
  EXPECT_TRUE(delegate().setupWindow()->isVisible());
  QColor green = delegate().setupStatusLabel()->palette().color(QPalette::WindowText);
  EXPECT_GT(green.green(), green.red() + 60);

  // Withdrawn again: the next tick is back to waiting.
  ASSERT_EQ(hmtest::RunHmsim({"trust", "revoke", hmapptest::SelfExecutable()}).exitCode, 0);
  ASSERT_TRUE(SpinUntil(
      [&] { return delegate().setupPrimaryButton()->text() == "Open Accessibility Settings"; }, 2.5));
  EXPECT_EQ(delegate().setupStatusLabel()->text(),
            QString::fromUtf8("Waiting for Accessibility access\u2026"));
  expectNothingClipped();
}

// A stored key code of 0 or more is a shortcut; 0 is the A key.
TEST_F(SetupWindowTest, AllowedLineNamesTheStoredShortcut) {
  struct Case {
    const char* name;
    // A negative code means no shortcut, whatever else is stored: the last case keeps a modifier
    // and a label, yet the line names no key.
    int64_t code;
    // 0x1C0000 has three bits set, 0x40000 from the first case among them, and its line shows
    // three modifier symbols before the key.
    int64_t modifiers;
    const char* label;
    QString line;
  };
  const Case kCases[] = {
      {"key code 0 is A", 0, 0x40000, "A",
       "Allowed. Press ⌃A or click the menu bar icon to clear notifications."},
      {"control-option-command-N", 45, 0x1C0000, "N",
       "Allowed. Press ⌃⌥⌘N or click the menu bar icon to clear notifications."},
      {"no shortcut", -1, 0x40000, "A", "Allowed. Click the menu bar icon to clear notifications."},
  };
  grantTrust();
  delegate().installStatusItem();
  HMUserDefaults& defaults = HMUserDefaults::standard();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    defaults.setInteger(c.code, hm_settings::kHotKeyCode);
    defaults.setInteger(c.modifiers, hm_settings::kHotKeyModifiers);
    defaults.setString(c.label, hm_settings::kHotKeyKeyLabel);
    // The window is reused from case to case, so its text has to be worked out from the stored
    // settings on every showing.
    delegate().showSetupWindow(nullptr);
    EXPECT_EQ(delegate().setupStatusLabel()->text(), c.line);
    expectNothingClipped();
  }
}

TEST_F(SetupWindowTest, ReturnWhenAllowedClosesTheWindow) {
  grantTrust();
  delegate().installStatusItem();
  delegate().showSetupWindow(nullptr);
  EXPECT_EQ(delegate().setupPrimaryButton()->text(), "Done");
  pressReturn();
  EXPECT_FALSE(delegate().setupWindow()->isVisible());
  EXPECT_EQ(delegate().trustPollTimer(), nullptr);
  // With permission given the button only closes the window and sends nobody to the settings page.
  EXPECT_TRUE(opened().empty());
}

TEST_F(SetupWindowTest, ReturnWhenWaitingAsksAndOpensTheFirstPage) {
  delegate().installStatusItem();
  delegate().showSetupWindow(nullptr);
  pressReturn();
  // The first address was accepted, so the second was not tried.
  EXPECT_EQ(opened(), std::vector<std::string>{kFirstURL});
  EXPECT_EQ(MessagesStartingWith("openAccessibilitySettings").back(),
            std::string("openAccessibilitySettings opened=") + kFirstURL);
  // The prompt request reached the system.
  HMTrustList list = HMReadTrustList();
  EXPECT_NE(std::find(list.prompted.begin(), list.prompted.end(), hmapptest::SelfExecutable()),
            list.prompted.end());
  // Again: both again; the window stays as it was.
  pressReturn();
  EXPECT_EQ(opened(), (std::vector<std::string>{kFirstURL, kFirstURL}));
  // The request is made on every press, even though this executable is already on the list of
  // prompted programs.
  EXPECT_EQ(CountMessagesStartingWith("requestAccessibility trusted=false"), 2);
  EXPECT_TRUE(delegate().setupWindow()->isVisible());
}

// The desktop has no settings page to open: its words name its own switch
// and never the other system's.
TEST(SetupWindowTexts, EachSystemNamesItsOwnSwitch) {
  struct Case {
    const char* name;
    bool desktop;
    std::vector<const char*> has;
    std::vector<const char*> hasNot;
  };
  const Case kCases[] = {
      {"simulated system",
       false,
       {"Open Accessibility Settings", "macOS calls this Accessibility access"},
       {"assistive technologies", "gsettings"}},
      {"desktop",
       true,
       {"assistive technologies", "org.a11y.Status.IsEnabled", kHMDesktopAccessibilityCommand, "Check Again"},
       {"macOS", "System Settings", "Open Accessibility Settings", "in the list"}},
  };
  // The system is a parameter of the text function, so both wordings can be checked in one
  // process, whichever system it runs on.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const HMSetupTexts texts = HMSetupWindowTexts("Hollowmere", c.desktop);
    // The line breaks between the parts keep a phrase from matching across the end of one text and
    // the start of the next.
    const QString all = texts.body + "\n" + texts.steps + "\n" + texts.hint + "\n" + texts.waiting + "\n" +
                        texts.waitingButton;
    for (const char* text : c.has) EXPECT_TRUE(all.contains(QString::fromUtf8(text))) << text;
    for (const char* text : c.hasNot) EXPECT_FALSE(all.contains(QString::fromUtf8(text))) << text;
    EXPECT_TRUE(texts.body.startsWith("Hollowmere clears"));
  }
}

TEST(AccessibilitySettingsPane, TriesTheTwoAddressesInOrder) {
  struct Case {
    const char* name;
    bool standIn;
    // The file limits which addresses the simulated system takes. The entry ending in
    // "com.apple.preference." fits the second address but not the first, which has
    // "com.apple.settings" there.
    const char* accepts;  // null: no accepts file
    bool result;
    std::vector<std::string> opened;
    std::string logged;
  };
  const Case kCases[] = {
      {"first accepted",
       true,
       nullptr,
       true,
       {kFirstURL},
       std::string("openAccessibilitySettings opened=") + kFirstURL},
      {"only the older page exists",
       true,
       "x-apple.systempreferences:com.apple.preference.\n",
       true,
       {kSecondURL},
       std::string("openAccessibilitySettings opened=") + kSecondURL},
      {"neither page exists",
       true,
       "x-apple.systempreferences:com.example\n",
       false,
       {},
       "openAccessibilitySettings opened=none"},
  };
  hmapptest::TestApplication();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new environment for each case, so neither an accepts file nor opened addresses or log
    // lines carry over.
    hmtest::ScratchEnv env;
    std::filesystem::create_directories(HMSimPath("workspace"));
    if (c.accepts) hmtest::WriteFile(HMSimPath("workspace/accepts"), c.accepts);
    EXPECT_EQ(HMOpenAccessibilitySettingsPane(), c.result);
    // A refused address leaves no entry, so the list holds the one that succeeded or nothing.
    EXPECT_EQ(hmtest::SplitLines(hmtest::ReadFile(HMSimPath("workspace/opened"))), c.opened);
    // One call logs one line with the final outcome, even when both addresses were tried.
    EXPECT_EQ(MessagesStartingWith("openAccessibilitySettings"), std::vector<std::string>{c.logged});
  }
}

}  // namespace
