// Notification Center trees of shapes the usual layouts never draw, against
// the simulated Notification Center: the app's own controls beside the
// system's close, widgets, stacks that show only part of what they hold.
// Every row checks the outcome line and the journal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/DismissRun.h"
#include "tests/engine/EngineSim.h"

namespace {

using enginetest::json;
using enginetest::SimCenter;

struct Expected {
  std::string outcome;  // "status|dismissed|remaining"
  int64_t dismissed;    // the journal's
  int64_t presses = -1;  // performed actions, when it matters
};

std::string outcomeLine(const HMDismissResult& r) {
  return std::string(HMStatusString(r.status)) + "|" + std::to_string(r.dismissed) + "|" +
         std::to_string(r.remaining);
}

json scenario(const std::string& profile, const std::string& language, json notifications,
              json extra = json::object()) {
  json s = enginetest::ProfileScenario(profile, std::move(notifications), std::move(extra));
  s.emplace("language", language);  // a language in extra stands
  return s;
}

// Alerts whose own text asks the user to close or clear something, each with
// the app's labelled buttons: only the system's Close may be pressed.
json closeWordedTexts() {
  return json::array(
      {{{"app", "Reminders"},
        {"title", "Close the windows"},
        {"body", "Clear the balcony before the storm"},
        {"count", 2},
        {"buttons", {"Delete", "Archive", "Mark as Done", "Snooze", "Stop"}}},
       {{"app", "Mail"},
        {"title", "Close your old account"},
        {"body", "Dismiss this and it will be closed"},
        {"buttons", {"Delete", "Archive", "Accept"}}},
       {{"app", "Calendar"},
        {"title", "Standup: clear your desk"},
        {"buttons", {"Join", {{"label", "Clear"}, {"role", "AXCheckBox"}}}}}});
}

// The app's own actions and buttons whose names hold close words.
json closeWordedActions() {
  json notifications = json::array();
  for (const char* app : {"GitHub", "Clock", "Safari", "Linear"}) {
    notifications.push_back({{"app", app},
                             {"title", "Issue 12 was updated"},
                             {"actions", {"Close Issue", "Clear History", "Dismiss Timer"}},
                             {"buttons", {"Close Issue", "Dismiss Timer"}}});
  }
  return notifications;
}

json twoNotifications() {
  return json::array({{{"app", "Mail"}, {"title", "Lunch"}, {"body", "At noon"}},
                      {{"app", "Notes"}, {"title", "Groceries"}, {"body", "Milk"}}});
}

struct Case {
  std::string name;
  json scenario;
  Expected expected;
};

void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimCenter sim(c.scenario);
    const auto [result, state] = sim.dismissNow();
    SCOPED_TRACE(state.dump());
    EXPECT_EQ(outcomeLine(result), c.expected.outcome);
    EXPECT_EQ(state["journal"]["dismissed"].get<int64_t>(), c.expected.dismissed);
    EXPECT_EQ(state["journal"]["decoys"].get<int64_t>(), 0);
    EXPECT_EQ(state["journal"]["opened"].get<int64_t>(), 0);
    EXPECT_EQ(result.remaining, state["notifications"]["remaining"].get<int64_t>());
    if (c.expected.presses >= 0) {
      EXPECT_EQ(state["calls"]["performAction"].get<int64_t>(), c.expected.presses);
    }
  }
}

// The same rows in three languages: the system's words change, the app's stay.
TEST(UnseenShapes, OnlyTheSystemsOwnCloseIsPressed) {
  std::vector<Case> cases;
  for (const char* language : {"en", "de", "ja"}) {
    const std::string in = std::string(" (") + language + ")";
    for (const char* profile : {"catalina", "tahoe"}) {
      cases.push_back({std::string("text that says close beside labelled app buttons, ") + profile + in,
                       scenario(profile, language, closeWordedTexts()),
                       {"success|4|0", 4}});
    }
    for (const char* profile : {"catalina", "sonoma", "sequoia", "tahoe"}) {
      // One press each: sequoia's per-app button and the alert's own Close
      // may both go in one batch.
      const int64_t presses = std::string(profile) == "sequoia" ? -1 : 4;
      cases.push_back({std::string("app actions before the system's close, ") + profile + in,
                       scenario(profile, language, closeWordedActions()),
                       {"success|4|0", 4, presses}});
    }
    cases.push_back({"widgets only" + in, scenario("sonoma", language, json::array(), {{"widgets", true}}),
                     {"nothing|0|0", 0}});
    cases.push_back({"widgets and two notifications" + in,
                     scenario("tahoe", language, twoNotifications(), {{"widgets", true}}),
                     {"success|2|0", 2}});
    cases.push_back({"widgets and two notifications, catalina" + in,
                     scenario("catalina", language, twoNotifications(), {{"widgets", true}}),
                     {"success|2|0", 2}});
  }
  runCases(cases);
}

json stack(const std::string& app, int64_t count, const std::string& style) {
  return {{"app", app}, {"title", "Thread"}, {"body", "New message"}, {"count", count}, {"stack", true},
          {"stackStyle", style}};
}

// A stack counts the notifications it holds, whether it shows them as
// layers without controls or only states their number.
TEST(UnseenShapes, StacksCountWhatTheyHold) {
  std::vector<Case> cases;
  for (const char* language : {"en", "de", "ja"}) {
    const std::string in = std::string(" (") + language + ")";
    for (const char* profile : {"sonoma", "tahoe"}) {
      const std::string on = std::string(", ") + profile + in;
      cases.push_back({"a collapsed stack of five" + on,
                       scenario(profile, language, json::array({stack("Messages", 5, "collapsed")})),
                       {"success|5|0", 5}});
      cases.push_back({"a described stack of three" + on,
                       scenario(profile, language, json::array({stack("Slack", 3, "described")})),
                       {"success|3|0", 3}});
      cases.push_back({"both beside a single notification" + on,
                       scenario(profile, language,
                                json::array({stack("Messages", 5, "collapsed"), stack("Slack", 3, "described"),
                                             {{"app", "Mail"}, {"title", "Hi"}}})),
                       {"success|9|0", 9}});
    }
  }
  runCases(cases);
}

// A stack whose clear control no word list knows is left alone, and counts
// every notification it states as remaining.
TEST(UnseenShapes, AStackLeftAloneCountsWhatItHolds) {
  json held = json::array();
  for (int i = 0; i < 3; ++i) {
    held.push_back({{"id", "t" + std::to_string(i)},
                    {"role", "AXStaticText"},
                    {"value", "Message " + std::to_string(i)},
                    {"notification", true}});
  }
  struct Row {
    const char* name;
    std::string description;
    std::string outcome;
  };
  const Row kRows[] = {{"its description states three", "Slack, 3 notifications", "failed|0|3"},
                       {"in German", "Slack, 3 Mitteilungen", "failed|0|3"},
                       {"in Japanese", "Slack、3件の通知", "failed|0|3"},
                       {"no count stated", "Slack", "failed|0|1"}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    json stackElement = {{"id", "stack"},
                         {"role", "AXGroup"},
                         {"subrole", "AXNotificationCenterAlertStack"},
                         {"description", row.description},
                         {"frame", {1080, 35, 344, 72}},
                         {"stack", true},
                         {"actions", {{"AXPress", "decoy"}, {"Name:Frobnicate\nTarget:0x0\nSelector:(null)", "clear-all"}}},
                         {"children", held}};
    SimCenter sim(enginetest::WindowsScenario(json::array(
        {{{"id", "w"}, {"role", "AXWindow"}, {"title", "Notification Center"}, {"children", {stackElement}}}})));
    const auto [result, state] = sim.dismissNow();
    EXPECT_EQ(outcomeLine(result), row.outcome) << state.dump();
    EXPECT_EQ(state["calls"]["performAction"].get<int64_t>(), 0);
  }
}

// A small button without a label is a notification's close control only
// when the notification has no other; a label of its own, even in its help
// text, names what it does.
TEST(UnseenShapes, AnUnlabeledButtonOnlyWhenThereIsNoOtherClose) {
  auto alert = [](json actions, json button) {
    json a = enginetest::NotificationElement("a", "Mail, Lunch", 35);
    a["actions"] = std::move(actions);
    a["children"] = json::array({std::move(button)});
    return json::array(
        {{{"id", "w"}, {"role", "AXWindow"}, {"title", "Notification Center"}, {"children", {a}}}});
  };
  auto small = [](json effect, std::string help = "") {
    json b = {{"id", "b"}, {"role", "AXButton"}, {"frame", {1390, 45, 20, 20}}, {"actions", {{"AXPress", effect}}}};
    if (!help.empty()) b["help"] = help;
    return b;
  };
  const json close = {{"AXPress", "open"}, {"Name:Close\nTarget:0x0\nSelector:(null)", "dismiss"}};
  const json none = {{"AXPress", "open"}};
  struct Row {
    const char* name;
    json windows;
    std::string outcome;
    int64_t decoys;
  };
  const Row kRows[] = {
      {"beside the system's close: never pressed", alert(close, small("decoy")), "success|1|0", 0},
      {"the notification's only control", alert(none, small("dismiss")), "success|1|0", 0},
      {"its help text names the app's action", alert(none, small("decoy", "Delete this message")),
       "failed|0|1", 0},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Removals take a while, as they do on screen: a press beside the Close still lands.
    SimCenter sim(enginetest::WindowsScenario(row.windows, {{"latency", {{"removal", 0.05}}}}));
    const auto [result, state] = sim.dismissNow();
    EXPECT_EQ(outcomeLine(result), row.outcome) << state.dump();
    EXPECT_EQ(state["journal"]["decoys"].get<int64_t>(), row.decoys);
    EXPECT_EQ(state["journal"]["opened"].get<int64_t>(), 0);
  }
}

// Widgets in the same list as the notifications: their controls, even one
// named "Clear", are never pressed nor counted; a notification is one
// whatever its identifier says.
TEST(UnseenShapes, WidgetsBesideNotificationsInOneList) {
  auto alert = [](const std::string& id, const std::string& identifier, double y) {
    return json{{"id", id},
                {"role", "AXGroup"},
                {"subrole", "AXNotificationCenterAlert"},
                {"identifier", identifier},
                {"description", "Widgetsmith, Your widget is ready"},
                {"frame", {1080, y, 344, 72}},
                {"notification", true},
                {"actions", {{"AXPress", "open"}, {"Name:Close\nTarget:0x0\nSelector:(null)", "dismiss"}}}};
  };
  json widget = {{"id", "wg"},
                 {"role", "AXGroup"},
                 {"roleDescription", "widget"},
                 {"description", "Timer, Clear"},
                 {"frame", {1080, 195, 344, 150}},
                 {"actions", {{"AXPress", "decoy"}}},
                 {"children",
                  {{{"id", "wg-clear"},
                    {"role", "AXButton"},
                    {"description", "Clear"},
                    {"frame", {1380, 200, 30, 20}},
                    {"actions", {{"AXPress", "decoy"}}}},
                   {{"id", "wg-check"},
                    {"role", "AXCheckBox"},
                    {"title", "Close"},
                    {"frame", {1100, 220, 16, 16}},
                    {"actions", {{"AXPress", "decoy"}}}}}}};
  json list = {{"id", "list"},
               {"role", "AXGroup"},
               {"children",
                {alert("a1", "com.widgetsmith.notification", 35), widget, alert("a2", "widget-ready", 115)}}};
  SimCenter sim(enginetest::WindowsScenario(
      json::array({{{"id", "w"}, {"role", "AXWindow"}, {"title", "Notification Center"}, {"children", {list}}}}),
      {{"latency", {{"removal", 0.05}}}}));
  const auto [result, state] = sim.dismissNow();
  EXPECT_EQ(outcomeLine(result), "success|2|0") << state.dump();
  EXPECT_EQ(state["journal"]["dismissed"].get<int64_t>(), 2);
  EXPECT_EQ(state["journal"]["decoys"].get<int64_t>(), 0);
}

// One app with a few hundred notifications, Notification Center showing 20
// at a time: restart after restart until a restart shows fewer.
TEST(UnseenShapes, AFloodIsClearedWhole) {
  const json fast = {{"overflowLimit", 20}, {"restartDelay", 0.05}, {"representDelay", 0.02}};
  auto flood = [](int64_t count) {
    return json::array({{{"app", "Mail"}, {"title", "Newsletter"}, {"body", "This week"}, {"count", count}},
                        {{"app", "Notes"}, {"title", "Groceries"}}});
  };
  std::vector<Case> cases = {
      {"250 of one app, tahoe", scenario("tahoe", "en", flood(250), fast), {"success|251|0", 251}},
      {"250 of one app, sonoma (de)", scenario("sonoma", "de", flood(250), fast), {"success|251|0", 251}},
      {"250 of one app, catalina (ja)", scenario("catalina", "ja", flood(250), fast), {"success|251|0", 251}},
      {"exactly forty: the restart that shows none ends it", scenario("sequoia", "en", flood(40), fast),
       {"success|41|0", 41}},
  };
  for (Case& c : cases) c.scenario["overflowLimit"] = 20;
  runCases(cases);
}

// A flood larger than the restarts may drain: the run stops at the bound and
// says failed, with what the last restart showed still there.
TEST(UnseenShapes, AFloodBeyondTheBoundFails) {
  json s = scenario("tahoe", "en",
                    json::array({{{"app", "Mail"}, {"title", "Newsletter"}, {"body", "This week"}, {"count", 640}}}),
                    {{"restartDelay", 0.05}, {"representDelay", 0.02}});
  s["overflowLimit"] = 20;
  SimCenter sim(s);
  const auto [result, state] = sim.dismissNow();
  SCOPED_TRACE(state.dump());
  // The first pass and thirty restarts clear 20 each, unless the time bound
  // comes first on a busy machine: either way the last restart showed 20.
  EXPECT_EQ(result.status, HMDismissStatusFailed);
  EXPECT_EQ(result.remaining, 20);
  EXPECT_GE(result.dismissed, 20);
  EXPECT_LE(result.dismissed, 620);
  EXPECT_EQ(state["journal"]["dismissed"].get<int64_t>(), result.dismissed);
  EXPECT_EQ(state["journal"]["dismissed"].get<int64_t>() + state["notifications"]["remaining"].get<int64_t>(), 640);
  EXPECT_EQ(state["journal"]["decoys"].get<int64_t>(), 0);
  EXPECT_EQ(state["journal"]["opened"].get<int64_t>(), 0);
}

}  // namespace
