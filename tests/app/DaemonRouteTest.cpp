// A process without the permission leans on the trusted daemon: the status
// item shows the available look and a run is done by the daemon.
#include <gtest/gtest.h>

#include <QAction>

#include "app/AppDelegate.h"
#include "logs/StatePaths.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/HmSim.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(DaemonRoute, UntrustedApplicationUsesTheTrustedDaemon) {
  hmtest::ScratchEnv env;
  hmtest::HmSim sim;
  ASSERT_GT(sim.start(R"({"profile": "sonoma", "notifications": [
      {"app": "Mail", "bundle": "com.apple.mail", "title": "Lunch", "count": 4}]})"),
            0)
      << sim.lastError();
  // The daemon is a plain copy (personal flavor, the same state directory).
  ASSERT_TRUE(sim.trustGrant(hmtest::PlainExecutable()));
  hmtest::ChildProcess daemon({hmtest::PlainExecutable(), "--daemon"});
  ASSERT_TRUE(hmtest::WaitFor([] { return hmtest::FileExists(HMLocalSocketPath()); }, 10)) << daemon.err();

  hmapptest::DelegateFixture app;
  HMAppDelegate& delegate = *app.delegate;
  delegate.installStatusItem();
  // The daemon is asked on a worker; its answer refreshes the look.
  delegate.refreshStatusItem();
  EXPECT_TRUE(hmapptest::SpinUntil([&] { return delegate.statusItemTitle() == "HM"; }, 10));
  delegate.menuNeedsUpdate(delegate.menu());
  EXPECT_EQ(delegate.accessibilityMenuItem()->text(), "Accessibility Allowed");
  EXPECT_TRUE(delegate.accessibilityMenuItem()->isChecked());

  delegate.dismissNotifications();
  ASSERT_TRUE(hmapptest::WaitForDismissIdle(delegate, 60));
  EXPECT_EQ(hmapptest::MessagesStartingWith("dismissNotifications outcome")
                .at(0)
                .rfind("dismissNotifications outcome status=success dismissed=4 remaining=0 elapsedMs=", 0),
            0u);
  EXPECT_EQ(delegate.setupWindow(), nullptr);
  EXPECT_EQ(delegate.statusItemTitle(), "HM");
  EXPECT_EQ(sim.state()["notifications"]["remaining"], 0);

  // Without the daemon the look turns to unavailable once the next refresh
  // has its answer.
  daemon.stop();
  delegate.refreshStatusItem();
  EXPECT_TRUE(hmapptest::SpinUntil([&] { return delegate.statusItemTitle() == "HM!"; }, 10));
}

}  // namespace
