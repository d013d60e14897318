// The start-up sequence in this process ("personal" flavor) and the watch
// for Notification Center launches.
#include <gtest/gtest.h>

#include <QWidget>

#include "app/AppDelegate.h"
#include "platform/RunningApplications.h"
#include "platform/UserDefaults.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/HmSim.h"
#include "tests/support/TestSupport.h"

using hmapptest::CountMessagesStartingWith;

namespace {

// Calls the delegate's start-up directly, so application and test share one process and one event
// loop. One test kills the simulated Notification Center and follows the auto-closer from the old
// pid to the new one through its log lines; the other compares a whole launch log in order. Trust
// and the auto-close setting come before the launch call, which has already logged the first watch
// when it returns.
TEST(LaunchWatch, NotificationCenterRestartReattachesTheAutoCloser) {
  hmtest::ScratchEnv env;
  hmtest::HmSim sim;
  pid_t first = sim.start();
  ASSERT_GT(first, 0) << sim.lastError();
  ASSERT_TRUE(sim.trustGrant(hmapptest::SelfExecutable()));
  ASSERT_TRUE(HMUserDefaults::standard().setBool(true, "HMAutoCloseAutomationBanners"));

  hmapptest::DelegateFixture app;
  app.delegate->applicationDidFinishLaunching(nullptr);
  // The space at the end keeps pid 12 from matching a line for pid 123.
  std::string watchingFirst = "auto-close watching pid=" + std::to_string(first) + " ";
  EXPECT_EQ(CountMessagesStartingWith(watchingFirst), 1);

  ASSERT_TRUE(sim.killNc("KILL"));
  pid_t second = 0;
  // During the restart the pid may be missing or still the old one, so both are ruled out. The
  // assignment inside the condition carries the new pid out.
  ASSERT_TRUE(hmtest::WaitFor([&] { return (second = sim.ncPid()) > 0 && second != first; }, 10));
  std::string watchingSecond = "auto-close watching pid=" + std::to_string(second) + " ";
  // The delegate lives in this process, so its event loop has to turn for it to notice the launch.
  ASSERT_TRUE(hmapptest::SpinUntil([&] { return CountMessagesStartingWith(watchingSecond) == 1; }, 10));
  int autoCloseLines = CountMessagesStartingWith("auto-close");

  // Another application's launch is ignored.
  auto other = HMRegisterRunningApplication(std::string("com.example.other"), "Other");
  ASSERT_NE(other, nullptr);
  hmapptest::SpinFor(1.0);
  EXPECT_EQ(CountMessagesStartingWith("auto-close"), autoCloseLines);
  HMUserDefaults::standard().setBool(false, "HMAutoCloseAutomationBanners");
}

TEST(LaunchSequence, LogsInOrderAndOpensNothingInThePersonalFlavor) {
  hmtest::ScratchEnv env;
  hmapptest::DelegateFixture app;
  app.delegate->applicationDidFinishLaunching(nullptr);
  std::vector<std::string> log = hmapptest::StatusLogMessages();
  // The exact count also rules out extra lines, such as one from a setup window.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].rfind("applicationDidFinishLaunching bundle= executable=" + hmapptest::SelfExecutable() +
                             " trusted=false daemonReachable=false flavor=personal pid=",
                         0),
            0u)
      << log[0];
  EXPECT_EQ(log[1], "hotKey none");
  EXPECT_EQ(log[2], "refreshStatusItem available=false visible=true");
  EXPECT_EQ(app.delegate->statusItemTitle(), "HM!");
  EXPECT_EQ(app.delegate->setupWindow(), nullptr);
  ASSERT_NE(app.delegate->menu(), nullptr);
}

}  // namespace
