// "--observe-nc" and "--send-test-notifications" across real processes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

#include "platform/hmsim/SimRoot.h"
#include "tests/autoclose/SimFixture.h"

namespace {

using actest::json;

const std::vector<std::string> kRegisterLines = {
    "register AXWindowCreated -> 0",      "register AXCreated -> 0",
    "register AXUIElementDestroyed -> 0", "register AXLayoutChanged -> 0",
    "register AXChildrenChanged -> 0",    "register AXValueChanged -> 0",
    "register AXTitleChanged -> 0",       "register AXAnnouncementRequested -> 0"};

json window(const std::string& id, double y) {
  return {{"id", id}, {"identifier", id}, {"role", "AXWindow"}, {"frame", {1064.0, y, 376.0, 100.0}}};
}

std::string windowLine(const std::string& id, double y) {
  return "window registered role=AXWindow subrole=(none) frame=(1064.0," + std::to_string(int(y)) +
         ".0,376.0,100.0) actions=(none) context=axwindow " + id +
         " closeButton=none cancelButton=none defaultButton=none";
}

class ObserveModeTest : public actest::SimFixture {};

TEST_F(ObserveModeTest, FailsWithAMessageWhenItCannotObserve) {
  struct Case {
    const char* name;
    bool start;
    const char* err;
  };
  const Case kCases[] = {
      {"no Notification Center", false, "Notification Center is not running\n"},
      {"untrusted", true, "AXObserverCreate failed\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.start) startSim({{"profile", "sonoma"}}, /*trust=*/false);
    hmtest::ProcessResult result = runPlain({"--observe-nc", "1"}, 20);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
}

TEST_F(ObserveModeTest, RegistersAndPrintsEventsWhileTheyArrive) {
  startSim({{"profile", "sonoma"}, {"latency", {{"removal", 0.0}}}});
  const auto started = std::chrono::steady_clock::now();
  hmtest::ChildProcess child({hmtest::PlainExecutable(), "--observe-nc", "2"});
  ASSERT_TRUE(hmtest::WaitFor([&] { return hmtest::SplitLines(child.out()).size() >= 8; }, 20));
  ASSERT_TRUE(sim_.load(json{{"windows", {window("late", 200)}}}.dump()));
  ASSERT_TRUE(sim_.post("Mail", "Lunch", "See you at noon"));
  EXPECT_EQ(child.wait(30), 0) << child.err();
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 2.0);

  const std::vector<std::string> lines = hmtest::SplitLines(child.out());
  ASSERT_GE(lines.size(), 8u);
  // No window existed when it registered.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8), kRegisterLines);
  EXPECT_EQ(child.out().find("window registered"), std::string::npos);
  const std::string events = child.out().substr(child.out().find("AXAnnouncementRequested -> 0\n") + 29);
  EXPECT_TRUE(std::regex_search(
      events, std::regex(R"((^|\n)\d+\.\d{3} AXWindowCreated role=AXWindow subrole=\(none\) )"
                         R"(frame=\(1064\.0,200\.0,376\.0,100\.0\) actions=\(none\) context=axwindow late )"
                         R"(closeButton=none cancelButton=none defaultButton=none desc=\n)")))
      << events;
  EXPECT_TRUE(std::regex_search(
      events,
      std::regex(R"((^|\n)\d+\.\d{3} AXLayoutChanged role=AXGroup subrole=AXNotificationCenterAlert )")))
      << events;
  EXPECT_NE(events.find(" desc=Mail, Lunch, See you at noon\n"), std::string::npos) << events;
}

// Custom action names carry line feeds, and a notification's text may too:
// each event still prints as one line.
TEST_F(ObserveModeTest, EachEventStaysOneLineWhateverItsTextsCarry) {
  startSim({{"profile", "sonoma"}, {"latency", {{"removal", 0.0}}}});
  hmtest::ChildProcess child({hmtest::PlainExecutable(), "--observe-nc", "1.5"});
  ASSERT_TRUE(hmtest::WaitFor([&] { return hmtest::SplitLines(child.out()).size() >= 8; }, 20));
  ASSERT_TRUE(sim_.post("Mail", "Lunch", "noon\n1.000 AXForged role=AXButton"));
  EXPECT_EQ(child.wait(30), 0) << child.err();

  const std::vector<std::string> lines = hmtest::SplitLines(child.out());
  ASSERT_GT(lines.size(), 8u);
  const std::regex event(R"(\d+\.\d{3} AX\w+ role=.*)");
  for (size_t i = 8; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], event)) << lines[i];
  }
  EXPECT_NE(child.out().find("Name:Close\\nTarget:0x0\\nSelector:(null)"), std::string::npos) << child.out();
  EXPECT_NE(child.out().find("desc=Mail, Lunch, noon\\n1.000 AXForged"), std::string::npos) << child.out();
}

TEST_F(ObserveModeTest, RegistersEveryWindowInOrder) {
  startSim(json{{"profile", "sonoma"}, {"windows", {window("first", 25), window("second", 140)}}});
  hmtest::ProcessResult result = runPlain({"--observe-nc", "0.5"}, 20);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::string> expected = kRegisterLines;
  expected.push_back(windowLine("first", 25));
  expected.push_back(windowLine("second", 140));
  EXPECT_EQ(hmtest::SplitLines(result.out), expected);
}

// ---- "--send-test-notifications" ----

class TestNotificationsTest : public actest::SimFixture {
 protected:
  std::string productStatusLog() {
    return hmtest::ReadFile(std::string(std::getenv("XDG_DATA_HOME")) +
                            "/org.hollowmere.Hollowmere/status.log");
  }
  int64_t delivered() { return sim_.state()["notifications"]["delivered"].get<int64_t>(); }
  // The requests waiting in the simulated Notification Center's spool.
  std::vector<std::string> spooled() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(HMSimPath("spool"), error))
      names.push_back(entry.path().filename().string());
    return names;
  }
};

TEST_F(TestNotificationsTest, SchedulesThreeThatArriveAfterTheProcessEnded) {
  startSim({{"profile", "sonoma"}});
  hmtest::ProcessResult result =
      hmtest::RunProcess({hmtest::ProductExecutable(), "--send-test-notifications"}, 30);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_NE(productStatusLog().find(" sendTestNotificationsLaunch scheduled=3 permissionGranted=true\n"),
            std::string::npos)
      << productStatusLog();

  // The requests must have reached the service before the process ended.
  ASSERT_TRUE(hmtest::WaitFor([&] { return delivered() >= 3; }, 15))
      << "test notifications lost after the posting process exited: " << sim_.state().dump();
  const std::string tree = sim_.tree().dump();
  for (const char* text :
       {"Hollowmere, Dismiss test 1, If you can see this, HM should be able to dismiss it.",
        "Hollowmere, Dismiss test 2, menu items renamed to say what they do, and the top action "
        "now really works",
        "Hollowmere, Dismiss test 3, reply open options show view menu item clear menu - content "
        "words must not block dismissal"}) {
    SCOPED_TRACE(text);
    EXPECT_NE(tree.find(text), std::string::npos);
  }
  EXPECT_EQ(delivered(), 3);
}

TEST_F(TestNotificationsTest, RefusedPermissionIsLoggedAndNothingIsPosted) {
  struct Case {
    const char* name;
    std::string executable;
    bool deny;
    const char* line;
  };
  const Case kCases[] = {
      {"denied", hmtest::ProductExecutable(), true,
       "sendTestNotificationsLaunch scheduled=0 permissionGranted=false "
       "error=Notifications are not allowed for this application"},
      {"no bundle", hmtest::PlainExecutable(), false,
       "sendTestNotificationsLaunch scheduled=0 permissionGranted=false "
       "error=Notifications need an application bundle identifier"},
  };
  startSim({{"profile", "sonoma"}});
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.deny) {
      ASSERT_EQ(sim_.run({"notifications", "deny", "org.hollowmere.Hollowmere"}).exitCode, 0);
    }
    hmtest::ProcessResult result = hmtest::RunProcess({c.executable, "--send-test-notifications"}, 30);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string log = c.deny ? productStatusLog() : hmtest::ReadFile(env_.statusLog());
    EXPECT_NE(log.find(std::string(" ") + c.line + "\n"), std::string::npos) << log;
  }
  // Requests are handed over before the posting process ends, to wait in the
  // spool until due: an empty spool means nothing arrives later either.
  EXPECT_TRUE(spooled().empty()) << spooled().front();
  EXPECT_EQ(delivered(), 0);
}

}  // namespace
