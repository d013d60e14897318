// A real run against the simulated Notification Center: the status item's
// title counts down while the engine works. Built into the personal and the
// product test processes; the expected titles follow the flavor.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSignalSpy>

#include "app/AppDelegate.h"
#include "logs/StatePaths.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// The simulated system for one test, always stopped.
class SimulatedSystem {
 public:
  explicit SimulatedSystem(const std::string& scenarioPath) {
    started_ = hmtest::RunHmsim({"start", scenarioPath}).exitCode == 0;
  }
  ~SimulatedSystem() { hmtest::RunHmsim({"stop"}); }
  bool started() const { return started_; }

 private:
  bool started_ = false;
};

TEST(DismissProgress, TitlesCountDownThenReturnToTheNormalLook) {
  hmtest::ScratchEnv env;
  std::string scenario = env.path("scenario.json");
  hmtest::WriteFile(scenario, R"({
    "profile": "sonoma",
    "latency": {"read": 0.0, "action": 0.0, "removal": 0.05},
    "notifications": [
      {"app": "Mail", "bundle": "com.apple.mail", "title": "Lunch", "body": "Noon", "count": 3},
      {"app": "Calendar", "bundle": "com.apple.iCal", "title": "Standup", "count": 3}
    ]
  })");
  SimulatedSystem system(scenario);
  ASSERT_TRUE(system.started());
  ASSERT_EQ(hmtest::RunHmsim({"trust", "grant", hmapptest::SelfExecutable()}).exitCode, 0);

  hmapptest::DelegateFixture app;
  HMAppDelegate& delegate = *app.delegate;
  delegate.installStatusItem();
  QSignalSpy spy(&delegate, &HMAppDelegate::statusItemTitleChanged);
  delegate.dismissNotifications();
  ASSERT_TRUE(hmapptest::WaitForDismissIdle(delegate, 60));

  std::vector<QString> titles;
  for (const QList<QVariant>& call : spy) {
    QString title = call.at(0).toString();
    if (titles.empty() || titles.back() != title) titles.push_back(title);
  }
  bool product = HMIsProductFlavor();
  QString normal = product ? "" : "HM";
  QString running = product ? "" : QString::fromUtf8("HM\u2026");
  QRegularExpression counted(product ? "^[1-9][0-9]*$" : "^HM [1-9][0-9]*$");
  ASSERT_GE(titles.size(), 2u);
  EXPECT_EQ(titles.back(), normal);
  int counts = 0;
  for (size_t i = 0; i + 1 < titles.size(); ++i) {
    SCOPED_TRACE(titles[i].toStdString());
    bool isCount = counted.match(titles[i]).hasMatch();
    counts += isCount;
    EXPECT_TRUE(isCount || titles[i] == running || (i == 0 && titles[i] == normal));
  }
  EXPECT_GT(counts, 0);
  // Right after the click the run title shows (product: the empty title).
  EXPECT_EQ(titles[0], running);
  EXPECT_EQ(hmapptest::MessagesStartingWith("dismissNotifications outcome")
                .back()
                .rfind("dismissNotifications outcome status=success dismissed=6 remaining=0 elapsedMs=", 0),
            0u);
}

}  // namespace
