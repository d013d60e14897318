// What a run counts, against the simulated Notification Center: notifications
// that went away, never the controls pressed, and what is left in the tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "engine/DismissRun.h"
#include "logs/StatePaths.h"
#include "tests/engine/EngineSim.h"

namespace {

using enginetest::json;
using enginetest::SimCenter;

using enginetest::AlertElement;
using enginetest::ProfileScenario;

// A stack of four alerts with its own Clear All; each alert may carry a close action.
json stackWindow(bool alertsHaveClose) {
  json stack = {{"id", "stack"},
                {"role", "AXGroup"},
                {"subrole", "AXNotificationCenterAlertStack"},
                {"description", "Slack"},
                {"frame", {1080, 35, 344, 72}},
                {"stack", true},
                {"actions", {{"Name:Clear All\nTarget:0x0\nSelector:(null)", "clear-all"}}},
                {"children", json::array()}};
  for (int i = 0; i < 4; ++i) {
    json actions =
        alertsHaveClose ? json{{"Name:Close\nTarget:0x0\nSelector:(null)", "dismiss"}} : json::object();
    stack["children"].push_back(AlertElement("s" + std::to_string(i), "Slack, #build, Message " + std::to_string(i),
                                      35 + 80.0 * i, actions));
  }
  return json::array(
      {{{"id", "w"}, {"role", "AXWindow"}, {"title", "Notification Center"}, {"children", {stack}}}});
}

// Twelve notifications of two kinds: six alike of each.
json lookAlikes() {
  // Within each kind the app, title and body are identical, so text cannot show which of the six
  // went away after a press.
  return json::array({{{"app", "Mail"}, {"title", "Hi"}, {"body", "Same text"}, {"count", 6}},
                      {{"app", "Notes"}, {"title", "Todo"}, {"body", "Same too"}, {"count", 6}}});
}

TEST(DismissCounting, NotificationsNotControls) {
  struct Case {
    const char* name;
    json scenario;
    std::string status;
    int64_t dismissed;  // -1: whatever the journal says
  };
  const Case kCases[] = {
      {"a stack of four with its Clear All", enginetest::WindowsScenario(stackWindow(true)), "success", 4},
      {"a stack whose alerts only its Clear All clears", enginetest::WindowsScenario(stackWindow(false)),
       "success", 4},
      {"sonoma: a stack of four and two single alerts",
       ProfileScenario("sonoma",
                       json::array({{{"app", "Slack"}, {"title", "#build"}, {"count", 4}, {"stack", true}},
                                    {{"app", "Mail"}, {"title", "Hi"}, {"count", 2}}})),
       "success", 6},
      {"sequoia: per-app buttons beside their notifications",
       ProfileScenario("sequoia", json::array({{{"app", "Mail"}, {"title", "Hi"}, {"count", 5}},
                                               {{"app", "Notes"}, {"title", "Todo"}, {"count", 3}},
                                               {{"app", "Music"}, {"title", "Now playing"}}})),
       "success", 9},
      {"look-alikes, a third of the presses ignored",
       ProfileScenario("tahoe", lookAlikes(), {{"faults", {{"seed", 5}, {"ignoreAction", 0.35}}}}), "success",
       12},
      {"look-alikes, presses ignored, seed 9",
       ProfileScenario("sonoma", lookAlikes(), {{"faults", {{"seed", 9}, {"ignoreAction", 0.5}}}}), "", -1},
      {"look-alikes on catalina, presses ignored",
       ProfileScenario("catalina", lookAlikes(), {{"faults", {{"seed", 2}, {"ignoreAction", 0.4}}}}), "", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SimCenter sim(c.scenario);
    const auto [result, state] = sim.dismissNow();
    SCOPED_TRACE(state.dump());
    const int64_t journal = state["journal"]["dismissed"].get<int64_t>();
    if (!c.status.empty()) {
      EXPECT_EQ(HMStatusString(result.status), c.status);
    }
    if (c.dismissed >= 0) {
      EXPECT_EQ(journal, c.dismissed);
    }
    EXPECT_EQ(result.dismissed, journal);
    EXPECT_EQ(result.remaining, state["notifications"]["remaining"].get<int64_t>());
    EXPECT_EQ(state["journal"]["opened"].get<int64_t>(), 0);
    EXPECT_EQ(state["journal"]["decoys"].get<int64_t>(), 0);
  }
}

TEST(DismissVerification, SlowRemovalsAreWaitedFor) {
  struct Case {
    const char* name;
    std::string profile;
    double removal;
  };
  const Case kCases[] = {
      {"fast", "tahoe", 0.03},
      {"a 0.6 s animation", "tahoe", 0.6},
      {"a 0.6 s animation on catalina", "catalina", 0.6},
      {"a second", "sonoma", 1.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    json notifications = json::array();
    for (int i = 0; i < 5; ++i) {
      notifications.push_back({{"app", "App" + std::to_string(i)}, {"title", "Note " + std::to_string(i)}});
    }
    SimCenter sim(ProfileScenario(c.profile, notifications, {{"latency", {{"removal", c.removal}}}}));
    const HMDismissResult result = HMDismissNotificationsNow();
    EXPECT_EQ(result, (HMDismissResult{HMDismissStatusSuccess, 5, 0}));
    EXPECT_EQ(sim.state()["journal"]["dismissed"].get<int64_t>(), 5);
    EXPECT_EQ(sim.state()["journal"]["noops"].get<int64_t>(), 0);
  }
}

// Notifications the run cannot close stay, are counted and are not pressed.
TEST(DismissUnknownControls, FailedWithEveryNotificationAndNoPress) {
  auto window = [](json content) {
    return json::array(
        {{{"id", "w"}, {"role", "AXWindow"}, {"title", "Notification Center"}, {"children", content}}});
  };
  json unknown = json::array();
  for (int i = 0; i < 3; ++i) {
    unknown.push_back(AlertElement("u" + std::to_string(i), "Mail, Note " + std::to_string(i), 35 + 80.0 * i,
                            {{"AXPress", "open"}, {"Name:Xyzzy\nTarget:0x0\nSelector:(null)", "dismiss"}}));
  }
  json icon = {{"id", "icon"},
               {"role", "AXImage"},
               {"description", "Mail"},
               {"frame", {1090, 45, 32, 32}},
               {"actions", {{"AXPress", "open"}}}};
  json closedText = {{"id", "b"},
                     {"role", "AXGroup"},
                     {"description", "Your order has closed"},
                     {"frame", {1080, 35, 344, 72}},
                     {"notification", true},
                     {"actions", {{"AXPress", "open"}}},
                     {"children", {icon}}};
  json reply = {{"id", "r"},
                {"role", "AXButton"},
                {"description", "Reply"},
                {"frame", {1340, 60, 60, 24}},
                {"actions", {{"AXPress", "decoy"}}}};
  json wide = json::array();
  for (int i = 0; i < 3000; ++i)
    wide.push_back(
        AlertElement("w" + std::to_string(i), "Mail, Note " + std::to_string(i), 35, {{"AXPress", "open"}}));
  json withReply = AlertElement("m", "Messages, Ana, Coming tonight? Reply", 35, {{"AXPress", "open"}});
  withReply["children"].push_back(reply);
  struct Case {
    const char* name;
    json windows;
    HMDismissResult expected;
    std::string logged = "";  // a diagnostics line holds it
  };
  const Case kCases[] = {
      {"controls no word list knows", window(unknown), {HMDismissStatusFailed, 0, 3}},
      {"a text that says closed, only an app icon to press",
       window(json::array({closedText})),
       {HMDismissStatusFailed, 0, 1}},
      {"only a Reply button", window(json::array({withReply})), {HMDismissStatusFailed, 0, 1}},
      {"three thousand side by side, past the visit limit",
       window(wide),
       {HMDismissStatusFailed, 0, 3000},
       "scan stopped at its visit limit root=window-0 limit=1400 unvisited=3000"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SimCenter sim(enginetest::WindowsScenario(c.windows));
    EXPECT_EQ(HMDismissNotificationsNow(), c.expected);
    const json state = sim.state();
    EXPECT_EQ(state["calls"]["performAction"].get<int64_t>(), 0) << state.dump();
    EXPECT_NE(hmtest::ReadFile(HMDiagnosticsLogPath()).find(c.logged), std::string::npos);
  }
}

// Notification Center lost in the middle of a run: never a success, and no
// element of a dead process passes for a dismissed notification.
TEST(DismissLosingNotificationCenter, EndsWithWhatWasConfirmed) {
  struct Case {
    const char* name;
    std::vector<std::string> command;
    HMDismissStatus status;
  };
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const Case kCases[] = {
      {"hmsim stopped", {"stop"}, HMDismissStatusNotificationCenterUnavailable},
      {"Notification Center killed and started again",
       {"kill-nc", "--signal", "KILL"},
       HMDismissStatusNotificationCenterUnavailable},
      {"permission revoked", {"trust", "revoke", self}, HMDismissStatusAccessDenied},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    json notifications = json::array();
    for (int i = 0; i < 40; ++i) {
      notifications.push_back(
          {{"app", "App" + std::to_string(i % 8)}, {"title", "Note " + std::to_string(i)}});
    }
    // Removals slower than the stop: the run is still waiting for them when
    // Notification Center goes, however slowly this machine runs the test.
    SimCenter sim(
        ProfileScenario("tahoe", notifications, {{"latency", {{"action", 0.05}, {"removal", 1.5}}}}));
    HMDismissResult result;
    std::thread run([&] { result = HMDismissNotificationsNow(); });
    int64_t journal = 0;
    EXPECT_TRUE(hmtest::WaitFor(
        [&] {
          journal = sim.state()["journal"]["dismissed"].get<int64_t>();
          return journal >= 3;
        },
        30));
    EXPECT_EQ(hmtest::RunHmsim(c.command).exitCode, 0);
    run.join();
    const json after = sim.state();
    if (after.contains("journal")) journal = std::max(journal, after["journal"]["dismissed"].get<int64_t>());
    SCOPED_TRACE(after.dump());
    EXPECT_EQ(HMStatusString(result.status), std::string(HMStatusString(c.status)));
    EXPECT_LE(result.dismissed, journal);
    EXPECT_LE(result.remaining, 40 - result.dismissed);
  }
}

// Heavy read errors hide notifications from a scan: the run never says
// "nothing" or "success" while one is left, and counts what went away.
TEST(DismissReadErrors, NothingOrSuccessOnlyFromAScanThatReadEverything) {
  struct Case {
    const char* name;
    int seed;
    double readError;
  };
  const Case kCases[] = {{"60 % read errors, seed 1", 1, 0.6},
                         {"60 % read errors, seed 7", 7, 0.6},
                         {"30 % read errors, seed 3", 3, 0.3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    json notifications = json::array();
    for (int i = 0; i < 30; ++i) {
      notifications.push_back(
          {{"app", "App" + std::to_string(i % 6)}, {"title", "Note " + std::to_string(i)}});
    }
    SimCenter sim(ProfileScenario("tahoe", notifications,
                                  {{"faults", {{"seed", c.seed}, {"readError", c.readError}}}}));
    const auto [result, state] = sim.dismissNow();
    SCOPED_TRACE(state.dump());
    const int64_t left = state["notifications"]["remaining"].get<int64_t>();
    EXPECT_NE(result.status, HMDismissStatusNothing);
    if (result.status == HMDismissStatusSuccess) {
      EXPECT_EQ(left, result.remaining);
    }
    EXPECT_LE(result.dismissed, state["journal"]["dismissed"].get<int64_t>());
    EXPECT_LE(result.remaining, left);
  }
}

// Reads that fail at a heavy rate, from the start or once the first scan saw
// everything: what is left is every notification still there, none that left
// and none missed, and what went away is what the run says it dismissed.
TEST(DismissReadErrors, RemainingIsWhatIsThereWhenReadsFail) {
  const std::string close = "Name:Close\nTarget:0x0\nSelector:(null)";
  json halfStay = json::array();
  for (int i = 0; i < 30; ++i) {
    halfStay.push_back(AlertElement("a" + std::to_string(i),
                                    "App" + std::to_string(i % 6) + ", Note " + std::to_string(i),
                                    35 + 80.0 * i, {{close, i % 2 ? "noop" : "dismiss"}}));
  }
  // Presses that do nothing beside notifications whose controls no word list knows.
  json noneLeave = json::array();
  for (int i = 0; i < 20; ++i) {
    noneLeave.push_back(AlertElement("n" + std::to_string(i), "Mail, Note " + std::to_string(i),
                                     35 + 80.0 * i,
                                     {{i % 5 ? "Name:Xyzzy\nTarget:0x0\nSelector:(null)" : close, "noop"}}));
  }
  auto window = [](json alerts) {
    return json::array({{{"id", "w"},
                         {"role", "AXWindow"},
                         {"title", "Notification Center"},
                         {"children", std::move(alerts)}}});
  };
  // Every other one stays when pressed: reads that are tried until they
  // tell would otherwise see every one of them out.
  json thirty = json::array();
  for (int i = 0; i < 30; ++i) {
    json n = {{"app", "App" + std::to_string(i % 6)}, {"title", "Note " + std::to_string(i)}};
    if (i % 2) n["closeResult"] = 0;
    thirty.push_back(std::move(n));
  }
  auto faults = [](int seed, double readError, double ignoreAction, bool afterPress = true) {
    return json{{"faults",
                 {{"seed", seed},
                  {"readError", readError},
                  {"readErrorAfterPress", afterPress},
                  {"ignoreAction", ignoreAction}}}};
  };
  json closeable = json::array();
  for (int i = 0; i < 30; ++i)
    closeable.push_back({{"app", "App" + std::to_string(i % 6)}, {"title", "Note " + std::to_string(i)}});
  struct Case {
    const char* name;
    json scenario;
    bool someLeft = true;
  };
  const Case kCases[] = {
      {"95 %, every other press does nothing",
       enginetest::WindowsScenario(window(halfStay), faults(1, 0.95, 0))},
      {"75 %, nothing leaves", enginetest::WindowsScenario(window(noneLeave), faults(4, 0.75, 0))},
      {"95 %, half the presses ignored", ProfileScenario("tahoe", thirty, faults(2, 0.95, 0.5))},
      {"80 %, half the presses ignored, sonoma", ProfileScenario("sonoma", thirty, faults(3, 0.8, 0.5))},
      {"95 % from the start, half the presses ignored",
       ProfileScenario("tahoe", thirty, faults(5, 0.95, 0.5, false))},
      {"95 % from the start, every other press does nothing",
       enginetest::WindowsScenario(window(halfStay), faults(6, 0.95, 0, false))},
      {"95 % from the start, every one closeable",
       ProfileScenario("tahoe", closeable, faults(7, 0.95, 0, false)), false},
      {"95 % from the start, every one closeable, seed 8",
       ProfileScenario("tahoe", closeable, faults(8, 0.95, 0, false)), false},
      {"95 % from the start, every other one refuses",
       ProfileScenario("tahoe", thirty, faults(9, 0.95, 0, false))},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SimCenter sim(c.scenario);
    const auto [result, state] = sim.dismissNow();
    SCOPED_TRACE(state.dump());
    const int64_t left = state["notifications"]["remaining"].get<int64_t>();
    const int64_t journal = state["journal"]["dismissed"].get<int64_t>();
    EXPECT_EQ(result.remaining, left);
    if (c.someLeft) {
      EXPECT_GT(left, 0);
      EXPECT_EQ(HMStatusString(result.status), std::string("failed"));
    }
    // Nothing here leaves but by a press: each one that went away counts.
    EXPECT_EQ(result.dismissed, journal);
  }
}

// One whose close refuses and that leaves by itself was never cleared by
// the run: only what a press was for counts, also when failing reads leave
// it to the end of the run to see what is gone. One that left before the
// first scan was never seen.
TEST(DismissReadErrors, OneThatLeavesByItselfIsNotCounted) {
  auto scenario = [](double expireAfter, int seed, double readError) {
    json notifications = json::array();
    for (int i = 0; i < 10; ++i)
      notifications.push_back({{"app", "App" + std::to_string(i % 3)}, {"title", "Note " + std::to_string(i)}});
    notifications.push_back(
        {{"app", "Mail"}, {"title", "Timing out"}, {"closeResult", -25200}, {"expireAfter", expireAfter}});
    // Slow presses: the run outlasts an expiry a second after delivery.
    return ProfileScenario(
        "tahoe", notifications,
        {{"latency", {{"action", 0.5}}},
         {"faults", {{"seed", seed}, {"readError", readError}, {"readErrorAfterPress", true}}}});
  };
  struct Case {
    const char* name;
    json scenario;
  };
  const Case kCases[] = {
      {"leaves during the run", scenario(1, 1, 0.95)},
      {"leaves during the run, seed 2", scenario(1, 2, 0.95)},
      {"left before the first scan", scenario(0, 3, 0.95)},
      // Every read answers: the count from one scan to the next.
      {"leaves during the run, reads answer", scenario(1, 4, 0)},
      {"left before the first scan, reads answer", scenario(0, 5, 0)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SimCenter sim(c.scenario);
    const auto [result, state] = sim.dismissNow();
    SCOPED_TRACE(state.dump());
    const int64_t journal = state["journal"]["dismissed"].get<int64_t>();
    // It is gone, and the journal holds only what a press cleared.
    EXPECT_EQ(state["notifications"]["remaining"].get<int64_t>(), 10 - journal);
    EXPECT_EQ(result.dismissed, journal);
  }
}

// A notification whose reads fail every time: it is neither pressed nor
// forgotten. One that a scan saw and that can no longer be read is still
// there, so the run ends failed with it counted as remaining.
TEST(DismissReadErrors, AnUnreadableNotificationIsNeitherPressedNorForgotten) {
  const std::string close = "Name:Close\nTarget:0x0\nSelector:(null)";
  const std::string clearAll = "Name:Clear All\nTarget:0x0\nSelector:(null)";
  json readable = AlertElement("r", "Mail, Hi, Readable", 35, {{close, "dismiss"}});
  json turnsUnreadable = AlertElement("t", "Mail, Hi, Turns unreadable", 115, {{close, "unreadable"}});
  json neverReadable =
      AlertElement("n", "Slack, #build, Never readable", 115, {{"AXPress", "open"}, {clearAll, "decoy"}});
  neverReadable["readError"] = kAXErrorCannotComplete;
  // A stack seen with its members shown, then, once they cannot be read, as
  // one that shows none and states what it holds: they are counted once.
  json stack = {{"id", "s"},
                {"role", "AXGroup"},
                {"subrole", "AXNotificationCenterAlertStack"},
                {"description", "Slack, 2 notifications"},
                {"frame", {1080, 35, 344, 160}},
                {"stack", true},
                {"children",
                 json::array({AlertElement("s1", "Slack, #a, One", 35, {{close, "unreadable"}}),
                              AlertElement("s2", "Slack, #b, Two", 115, {{close, "unreadable"}})})}};
  struct Case {
    const char* name;
    json alerts;
    HMDismissResult expected;
    int64_t presses;
  };
  const Case kCases[] = {
      {"unreadable once pressed", json::array({readable, turnsUnreadable}), {HMDismissStatusFailed, 1, 1}, 2},
      {"a stack's members unreadable once pressed", json::array({stack}), {HMDismissStatusFailed, 0, 2}, 2},
      {"unreadable from the start, its actions listed",
       json::array({readable, neverReadable}),
       {HMDismissStatusFailed, 1, 0},
       1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SimCenter sim(enginetest::WindowsScenario(json::array(
        {{{"id", "w"}, {"role", "AXWindow"}, {"title", "Notification Center"}, {"children", c.alerts}}})));
    EXPECT_EQ(HMDismissNotificationsNow(), c.expected);
    const json state = sim.state();
    SCOPED_TRACE(state.dump());
    EXPECT_EQ(state["calls"]["performAction"].get<int64_t>(), c.presses);
    EXPECT_EQ(state["journal"]["decoys"].get<int64_t>(), 0);
    EXPECT_EQ(state["journal"]["opened"].get<int64_t>(), 0);
  }
}

// Alerts per app are named from the notifications, never from a control's
// own name: twenty apps with one notification each never restart
// Notification Center, twenty of one app do.
TEST(DismissAppCounts, OnlyTwentyOfOneAppRestartNotificationCenter) {
  auto oneEach = [] {
    json notifications = json::array();
    for (int i = 0; i < 20; ++i)
      notifications.push_back({{"app", "App" + std::to_string(i)}, {"title", "Hi"}});
    return notifications;
  };
  struct Case {
    const char* name;
    json scenario;
    int64_t restarts;
  };
  const Case kCases[] = {
      {"catalina, twenty apps", ProfileScenario("catalina", oneEach()), 0},
      {"sequoia, twenty apps", ProfileScenario("sequoia", oneEach()), 0},
      {"sonoma, twenty apps", ProfileScenario("sonoma", oneEach()), 0},
      {"catalina, twenty of one app",
       ProfileScenario("catalina", json::array({{{"app", "Mail"}, {"title", "Hi"}, {"count", 20}}})), 1},
      {"sequoia, twenty of one app",
       ProfileScenario("sequoia", json::array({{{"app", "Mail"}, {"title", "Hi"}, {"count", 20}}})), 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SimCenter sim(c.scenario);
    const auto [result, state] = sim.dismissNow();
    SCOPED_TRACE(state.dump());
    EXPECT_EQ(result, (HMDismissResult{HMDismissStatusSuccess, 20, 0}));
    EXPECT_EQ(state["restarts"].get<int64_t>(), c.restarts);
  }
}

// A batch's last press finishes a round after its first, and its removal
// comes that much later: the verification waits for it instead of taking
// the still-leaving notification for one to press again (a press that then
// finds it gone).
TEST(DismissVerification, LastRoundsRemovalIsWaitedFor) {
  struct Case {
    const char* name;
    std::string profile;
    int count;
    double action;
    double removal;
  };
  const Case kCases[] = {
      {"tahoe: four and one", "tahoe", 5, 0.3, 0.15},
      {"catalina: four and one", "catalina", 5, 0.3, 0.15},
      {"sonoma: four, four and one", "sonoma", 9, 0.2, 0.12},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    json notifications = json::array();
    for (int i = 0; i < c.count; ++i) {
      notifications.push_back({{"app", "App" + std::to_string(i)}, {"title", "Note " + std::to_string(i)}});
    }
    SimCenter sim(ProfileScenario(c.profile, notifications,
                                  {{"latency", {{"action", c.action}, {"removal", c.removal}}}}));
    const auto [result, state] = sim.dismissNow();
    SCOPED_TRACE(state.dump());
    EXPECT_EQ(result, (HMDismissResult{HMDismissStatusSuccess, c.count, 0}));
    EXPECT_EQ(state["notifications"]["remaining"].get<int64_t>(), 0);
    EXPECT_EQ(state["journal"]["dismissed"].get<int64_t>(), c.count);
    EXPECT_EQ(state["journal"]["noops"].get<int64_t>(), 0);
    // Each notification pressed once.
    EXPECT_EQ(state["calls"]["performAction"].get<int64_t>(), c.count);
  }
}

// A cleared stack leaves with its controls: nothing is left to press again,
// whether its Clear All or the close of each of its alerts emptied it.
TEST(HmsimClearAll, RemovesTheEmptiedStack) {
  struct Case {
    const char* name;
    // Chooses the scenario as well as the way to clear it: the alerts carry a close action only
    // when this is true, so the two must go together.
    bool eachClose;
    double removal;
  };
  const Case kCases[] = {
      {"clear all", false, 0.0},
      {"clear all, slow removal", false, 0.05},
      {"each alert closed", true, 0.0},
      {"each alert closed, slow removal", true, 0.05},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SimCenter sim(
        enginetest::WindowsScenario(stackWindow(c.eachClose), {{"latency", {{"removal", c.removal}}}}));
    HMElementRef root = sim.root();
    HMElementRef stack = enginetest::FindByDescription(root.get(), "Slack");
    ASSERT_TRUE(stack);
    if (c.eachClose) {
      for (int i = 0; i < 4; ++i) {
        // Each alert is looked up again right before its press, since the tree may have changed
        // after the one before. Inside this loop the name hides the helper function alert.
        HMElementRef alert =
            enginetest::FindByDescription(root.get(), "Slack, #build, Message " + std::to_string(i));
        ASSERT_TRUE(alert);
        // The action name has to match the string in the scenario exactly, line breaks included.
        ASSERT_EQ(AXUIElementPerformAction(alert.get(), "Name:Close\nTarget:0x0\nSelector:(null)"),
                  kAXErrorSuccess);
      }
    } else {
      ASSERT_EQ(AXUIElementPerformAction(stack.get(), "Name:Clear All\nTarget:0x0\nSelector:(null)"),
                kAXErrorSuccess);
    }
    // Removal may finish after the action has returned, as in the 0.05 s rows, so the tree is
    // polled before anything is counted.
    ASSERT_TRUE(hmtest::WaitFor([&] { return !enginetest::FindByDescription(root.get(), "Slack"); }, 10));
    // The window itself stays and only its child goes. A stack left behind empty would still offer
    // its Clear All to the next scan.
    EXPECT_EQ(sim.tree()["windows"][0]["children"].size(), 0u);
    EXPECT_EQ(sim.state()["journal"]["dismissed"].get<int64_t>(), 4);
    EXPECT_EQ(sim.state()["notifications"]["remaining"].get<int64_t>(), 0);
  }
}

}  // namespace
