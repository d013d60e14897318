// The auto-close switch and its decision, with hmsim as the system and this
// test executable holding the Accessibility permission.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>

#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "app/LabelColors.h"
#include "autoclose/AutoCloser.h"
#include "platform/UserDefaults.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/HmSim.h"
#include "tests/support/TestSupport.h"

using hmapptest::CountMessagesStartingWith;
using hmapptest::DelegateFixture;

namespace {

// Clicks the delegate's check box, opens its settings window or has it decide again, then looks at
// the closer it holds. The stored preference and the permission together decide whether one
// exists. The closer's pid and the number of logged "watching" lines show which process it follows
// and how often it was started.
class AutoCloseSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ncPid = sim.start();
    ASSERT_GT(ncPid, 0) << sim.lastError();
    ASSERT_TRUE(sim.trustGrant(hmapptest::SelfExecutable()));
  }
  HMAppDelegate& delegate() { return *app.delegate; }
  // The space at the end closes the number: without it a count for pid 12 would also take in the
  // lines of pid 123.
  int watching(pid_t pid) {
    return CountMessagesStartingWith("auto-close watching pid=" + std::to_string(pid) + " ");
  }

  // Members are destroyed in reverse order, so the delegate in app goes first, while the simulator
  // and the scratch environment still exist.
  hmtest::ScratchEnv env;
  hmtest::HmSim sim;
  pid_t ncPid = 0;
  DelegateFixture app;
};

TEST_F(AutoCloseSettingsTest, SwitchStartsStopsAndStartsAnew) {
  delegate().showSettingsWindow(nullptr);
  EXPECT_EQ(delegate().settingsAccessibilityLabel()->text().toStdString(), "Allowed");
  EXPECT_EQ(HMLabelColor(delegate().settingsAccessibilityLabel()), HMSystemGreenColor());
  EXPECT_EQ(delegate().autoCloser(), nullptr);

  delegate().autoCloseCheckbox()->click();
  EXPECT_EQ(CountMessagesStartingWith("autoClose want=on"), 1);
  ASSERT_NE(delegate().autoCloser(), nullptr) << "starts at once";
  EXPECT_EQ(delegate().autoCloser()->pid(), ncPid);
  EXPECT_FALSE(delegate().autoCloser()->rules().empty());
  EXPECT_EQ(watching(ncPid), 1);

  delegate().autoCloseCheckbox()->click();
  EXPECT_EQ(CountMessagesStartingWith("autoClose want=off"), 1);
  EXPECT_EQ(delegate().autoCloser(), nullptr) << "stopped and dropped";

  delegate().autoCloseCheckbox()->click();
  ASSERT_NE(delegate().autoCloser(), nullptr);
  EXPECT_EQ(watching(ncPid), 2) << "a new one watches";
}

TEST_F(AutoCloseSettingsTest, OpeningTheWindowAgainStartsNoSecondCloser) {
  // The preference is stored before the window opens, so opening it is what starts the closer
  // here, not a click.
  HMUserDefaults::standard().setBool(true, hm_settings::kAutoCloseAutomationBanners);
  delegate().showSettingsWindow(nullptr);
  ASSERT_NE(delegate().autoCloser(), nullptr);
  EXPECT_TRUE(delegate().autoCloseCheckbox()->isChecked());
  HMAutoCloser* first = delegate().autoCloser();
  delegate().showSettingsWindow(nullptr);
  delegate().showSettingsWindow(nullptr);
  // The same pointer alone would not show a second start of the same closer; the count that stays
  // at 1 does.
  EXPECT_EQ(delegate().autoCloser(), first);
  EXPECT_EQ(watching(ncPid), 1);
}

TEST_F(AutoCloseSettingsTest, NextDecisionAfterARestartReattaches) {
  HMUserDefaults::standard().setBool(true, hm_settings::kAutoCloseAutomationBanners);
  delegate().updateAutoCloser();
  ASSERT_NE(delegate().autoCloser(), nullptr);
  HMAutoCloser* closer = delegate().autoCloser();
  ASSERT_TRUE(sim.killNc());
  pid_t newPid = 0;
  ASSERT_TRUE(hmtest::WaitFor(
      [&] {
        // Zero or the old pid may still be reported for a while, so only a positive pid other than
        // ncPid ends the wait.
        newPid = sim.ncPid();
        return newPid > 0 && newPid != ncPid;
      },
      20));
  delegate().updateAutoCloser();
  EXPECT_EQ(delegate().autoCloser(), closer) << "the existing closer is started again";
  EXPECT_EQ(delegate().autoCloser()->pid(), newPid);
  EXPECT_EQ(watching(newPid), 1);
}

TEST_F(AutoCloseSettingsTest, WithoutPermissionTheCloserStops) {
  HMUserDefaults::standard().setBool(true, hm_settings::kAutoCloseAutomationBanners);
  delegate().updateAutoCloser();
  ASSERT_NE(delegate().autoCloser(), nullptr);
  // Revoking happens while the closer runs; the next opening of the window decides again and drops
  // it.
  ASSERT_TRUE(sim.trustRevoke(hmapptest::SelfExecutable()));
  delegate().showSettingsWindow(nullptr);
  EXPECT_EQ(delegate().autoCloser(), nullptr);
  EXPECT_TRUE(delegate().autoCloseCheckbox()->isChecked()) << "the preference stays";
  EXPECT_EQ(delegate().settingsAccessibilityLabel()->text().toStdString(), "Not allowed yet");
}

}  // namespace
