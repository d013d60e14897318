// The auto-closer's callback over explicit alerts of the simulated
// Notification Center, its start and stop, and the two command-line probes
// across real processes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

#include "autoclose/AutoCloser.h"
#include "platform/RunLoop.h"
#include "tests/autoclose/SimFixture.h"

namespace {

using actest::Alert;
using actest::json;
using actest::kCustomClose;
using actest::WindowScenario;

// Matches the rules the fixture sets, by its app and by its text. Tests append a suffix to get
// further descriptions that still match but count as different ones.
const std::string kBanner = "Shortcuts, Running your automation";

// Calls the observer callback directly on elements of the simulated Notification Center, so most
// tests need neither a registered observer nor a running main loop. The closer keeps its counts
// and its set of handled descriptions for the whole of one test.
class AutoCloserTest : public actest::SimFixture {
 protected:
  void SetUp() override { closer_.setRules(HMAutoCloseRules(std::nullopt)); }
  // The layout change the observer would deliver for the element.
  void layoutChanged(const std::string& identifier) {
    // Read on the first call and then kept, so startSim must come before it. Elements of a
    // simulation started later in the same test would not be found.
    if (elements_.empty()) elements_ = elementsByIdentifier();
    auto it = elements_.find(identifier);
    // A failure here leaves just this helper; the test that called it runs on.
    ASSERT_NE(it, elements_.end()) << identifier;
    // Without a notification name the callback looks at the element itself. A removal is delivered
    // the other way round, with the name AXUIElementDestroyed and no element.
    HMAutoCloseCallback(nullptr, it->second.get(), nullptr, &closer_);
  }
  HMAutoCloser closer_;
  std::map<std::string, HMElementRef> elements_;
};

// Runs through alerts that differ in their actions. An action marked "decoy" is one that must not
// be pressed; the simulation's journal would count it.
TEST_F(AutoCloserTest, PicksTheFirstCloseActionInTheElementsOwnOrder) {
  struct Case {
    const char* name;
    json actions;
    int64_t closed;                  // closed after this case
    std::optional<std::string> log;  // the new log line, if any
  };
  // The order of the rows matters, since one closer serves them all and the closed totals run on:
  // 1, 2, 3, and then 3 for each row that closes nothing.
  const Case kCases[] = {
      {"custom close before AXClose",
       {{"AXPress", "open"}, {kCustomClose, "dismiss"}, {"AXClose", "decoy"}},
       1,
       "auto-close app=Shortcuts error=0 closed=1"},
      {"AXClose before custom close",
       {{"AXClose", "dismiss"}, {kCustomClose, "decoy"}},
       2,
       "auto-close app=Shortcuts error=0 closed=2"},
      {"AXClose only",
       {{"AXPress", "open"}, {"AXClose", "dismiss"}},
       3,
       "auto-close app=Shortcuts error=0 closed=3"},
      {"failing close", {{kCustomClose, -25204}}, 3, "auto-close app=Shortcuts error=-25204 closed=3"},
      {"no close action", {{"AXPress", "open"}, {"Name:Show Details", "decoy"}}, 3, std::nullopt},
      {"close in another letter case or form",
       {{"name:close", "decoy"}, {"AXCloseAll", "decoy"}, {"Close", "decoy"}},
       3,
       std::nullopt},
      {"no actions", json::object(), 3, std::nullopt},
  };
  json alerts = json::array();
  int index = 0;
  for (const Case& c : kCases) {
    // The case name makes each description unique. With equal ones, each row after the first would
    // be skipped as already handled.
    alerts.push_back(Alert("a" + std::to_string(index++), kBanner + " " + c.name, c.actions));
  }
  startSim(WindowScenario(alerts));

  index = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The log covers the whole test, so a row is judged by what it adds to this count.
    const size_t logged = statusMessages("auto-close app=").size();
    layoutChanged("a" + std::to_string(index++));
    EXPECT_EQ(closer_.closed(), c.closed);
    // True for the rows without a close action too: a matching alert is remembered even when there
    // was nothing to press.
    EXPECT_TRUE(closer_.handled().count(kBanner + " " + c.name));
    const auto lines = statusMessages("auto-close app=");
    if (c.log) {
      ASSERT_EQ(lines.size(), logged + 1);
      EXPECT_EQ(lines.back(), *c.log);
    } else {
      EXPECT_EQ(lines.size(), logged);
    }
  }
  // Just the first three rows close something. The failing close logs its error code and leaves
  // the count as it was.
  EXPECT_EQ(journal("dismissed"), 3);
  EXPECT_EQ(journal("opened"), 0);
  EXPECT_EQ(journal("decoys"), 0);

  // A failed close is not retried for that description.
  const int64_t presses = calls("performAction");
  // Index 3 is the row whose close answers -25204.
  layoutChanged("a3");
  EXPECT_EQ(calls("performAction"), presses);
}

TEST_F(AutoCloserTest, LeavesEverythingButMatchingAlertsAlone) {
  // Each element below carries working close actions, so when one is left alone it is because it
  // was not accepted, not for want of something to press.
  const json closable = {{kCustomClose, "dismiss"}, {"AXClose", "dismiss"}};
  // Each entry departs from a matching alert in one respect: subrole, app, text, description or
  // role.
  json elements = {
      Alert("banner-subrole", kBanner, closable, "AXNotificationCenterBanner"),
      Alert("no-subrole", kBanner, closable, ""),
      Alert("other-app", "Reminders, Running your automation", closable),
      Alert("other-text", "Shortcuts, Automation finished", closable),
      Alert("no-description", "", closable),
      {{"id", "button"},
       {"identifier", "button"},
       {"role", "AXButton"},
       {"description", kBanner},
       {"actions", closable}},
  };
  startSim(WindowScenario(elements));
  // "w" is the window itself, which can report a layout change as well.
  for (const char* id :
       {"w", "banner-subrole", "no-subrole", "other-app", "other-text", "no-description", "button"}) {
    SCOPED_TRACE(id);
    layoutChanged(id);
  }
  // Unlike a matching alert with no close action, an element that is not accepted leaves no trace
  // in the set.
  EXPECT_TRUE(closer_.handled().empty());
  EXPECT_EQ(closer_.closed(), 0);
  EXPECT_EQ(calls("performAction"), 0);
}

// The key is the description, not the element: "twin" is another alert with a working close, but
// it is skipped because "first" had the same text.
TEST_F(AutoCloserTest, OneDescriptionIsActedOnOnce) {
  // "noop" answers 0 and leaves the alert in place, as a slow removal would.
  startSim(WindowScenario({Alert("first", kBanner, {{kCustomClose, "noop"}}),
                           Alert("twin", kBanner, {{kCustomClose, "dismiss"}})}));
  layoutChanged("first");
  layoutChanged("first");
  layoutChanged("twin");
  EXPECT_EQ(calls("performAction"), 1);
  // Pressed, but still there: not closed.
  EXPECT_EQ(closer_.closed(), 0);
  EXPECT_EQ(closer_.handled(), (std::unordered_set<std::string>{kBanner}));
}

// A pressed alert still leaving when Notification Center itself goes: its
// element reads as gone then, but it did not leave by the press. A removal
// delivered after the crash must not count it.
TEST_F(AutoCloserTest, AnAlertIsNotClosedByNotificationCenterGoing) {
  json scenario = WindowScenario({Alert("slow", kBanner, {{kCustomClose, "dismiss"}})});
  // Far longer than the test runs, so the pressed alert is still on its way out when Notification
  // Center is killed.
  scenario["latency"]["removal"] = 60;
  startSim(scenario);
  layoutChanged("slow");
  ASSERT_EQ(calls("performAction"), 1);
  ASSERT_EQ(hmtest::RunHmsim({"kill-nc"}).exitCode, 0);
  // adopt takes over the reference that the Create call returned, so it is released with the
  // HMRef.
  HMRef<CFStringRef> removal = HMRef<CFStringRef>::adopt(CFStringCreateWithUTF8("AXUIElementDestroyed"));
  HMAutoCloseCallback(nullptr, nullptr, removal.get(), &closer_);
  EXPECT_EQ(closer_.closed(), 0);
}

// The set of handled descriptions is bounded. It may hold 200; the next new one is still acted on,
// and then the whole set is dropped, so that descriptions seen earlier can be pressed again.
TEST_F(AutoCloserTest, The201stDescriptionEmptiesHandled) {
  json alerts = json::array();
  for (int i = 1; i <= 201; ++i) {
    // "noop" leaves each alert in place, so its element can still be pressed in the second round
    // at the end.
    alerts.push_back(
        Alert("a" + std::to_string(i), kBanner + " #" + std::to_string(i), {{kCustomClose, "noop"}}));
  }
  startSim(WindowScenario(alerts));
  for (int i = 1; i <= 200; ++i) layoutChanged("a" + std::to_string(i));
  EXPECT_EQ(calls("performAction"), 200);
  EXPECT_EQ(closer_.handled().size(), 200u);

  layoutChanged("a1");  // still handled at 200
  EXPECT_EQ(calls("performAction"), 200);

  layoutChanged("a201");  // the 201st: acted on, then the set is emptied
  EXPECT_EQ(calls("performAction"), 201);
  EXPECT_TRUE(closer_.handled().empty());

  // Both were pressed before, but the emptied set no longer knows them: 201 + 2 = 203 presses, and
  // the set starts again with these two.
  layoutChanged("a201");
  layoutChanged("a1");
  EXPECT_EQ(calls("performAction"), 203);
  EXPECT_EQ(closer_.handled().size(), 2u);
}

// Covers the life of a watch: no Notification Center to watch, a first one, a stop, and a
// successor under another pid. A pid of 0 means not watching.
TEST_F(AutoCloserTest, StartWatchesTheCurrentNotificationCenterAndStopKeepsTheCounts) {
  closer_.startForCurrentNotificationCenter();
  EXPECT_EQ(closer_.pid(), 0);
  EXPECT_EQ(lastStatus("auto-close start failed"), "auto-close start failed nc=missing");

  const pid_t first = startSim(WindowScenario({Alert("a", kBanner, {{kCustomClose, "dismiss"}})}));
  // Delivered before the start, to have a count and a handled description that the later start and
  // stop must leave alone.
  layoutChanged("a");
  closer_.startForCurrentNotificationCenter();
  EXPECT_EQ(closer_.pid(), first);
  EXPECT_EQ(lastStatus("auto-close watching"),
            "auto-close watching pid=" + std::to_string(first) + " register=0");

  closer_.stop();
  closer_.stop();  // safe when not watching
  EXPECT_EQ(closer_.pid(), 0);
  EXPECT_EQ(closer_.closed(), 1);
  EXPECT_EQ(closer_.handled().size(), 1u);

  ASSERT_TRUE(sim_.killNc("KILL"));
  // A new Notification Center takes the killed one's place. The pid can read as 0 or still as the
  // old one for a while, so both are waited out.
  ASSERT_TRUE(hmtest::WaitFor([&] { return sim_.ncPid() > 0 && sim_.ncPid() != first; }, 20));
  closer_.startForCurrentNotificationCenter();
  // The closer does not follow the new process by itself here; start looks up the current pid
  // again, and the count of 1 carries over.
  EXPECT_EQ(closer_.pid(), sim_.ncPid());
  EXPECT_EQ(closer_.closed(), 1);
}

// Uses a real observer, whose callbacks need the main run loop to be running. Banner A arrives
// while nothing watches and must stay; B arrives after a new start and must go.
TEST_F(AutoCloserTest, CallbacksArriveOnTheMainLoopOnlyWhileWatching) {
  startSim({{"profile", "sonoma"}, {"latency", {{"removal", 0.0}}}});
  auto runMainLoopUntil = [&](const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
      // Short slices let the condition be checked between them, so the wait ends soon after it is
      // met.
      CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05);
    }
    // Asked once more, so that a condition met during the last slice still counts.
    return done();
  };
  closer_.startForCurrentNotificationCenter();
  closer_.stop();
  ASSERT_TRUE(sim_.post("Shortcuts", "Automation", "Running your automation A"));
  ASSERT_EQ(remaining(), 1);

  // B's event comes after A's: once B is closed, a callback for A would have
  // come too, had the stopped observer still been served.
  closer_.startForCurrentNotificationCenter();
  ASSERT_TRUE(sim_.post("Shortcuts", "Automation", "Running your automation B"));
  // Waits for both, as the closer's count and the simulation's list are kept in different
  // processes. The one left over is A.
  EXPECT_TRUE(runMainLoopUntil([&] { return closer_.closed() >= 1 && remaining() == 1; }, 10));
  EXPECT_EQ(closer_.closed(), 1);
  EXPECT_EQ(remaining(), 1);
  // A is missing here, so starting again does not take up notifications that were already showing.
  EXPECT_EQ(closer_.handled(),
            (std::unordered_set<std::string>{"Shortcuts, Automation, Running your automation B"}));
}

TEST_F(AutoCloserTest, ObserverRefusedForAnUntrustedProcess) {
  startSim(WindowScenario(json::array()), /*trust=*/false);
  closer_.startForCurrentNotificationCenter();
  EXPECT_EQ(closer_.pid(), 0);
  // "nc=present" tells this refusal apart from "nc=missing", where there was no process to watch.
  EXPECT_EQ(lastStatus("auto-close start failed"), "auto-close start failed nc=present");
}

// ---- "--auto-close-probe" ----

class AutoCloseProbeTest : public actest::SimFixture {
 protected:
  // Runs the probe for seconds, posting once it watches.
  hmtest::ChildProcess* probe(const std::string& seconds, const hmtest::EnvOverrides& extra = {}) {
    child_ = std::make_unique<hmtest::ChildProcess>(
        std::vector<std::string>{hmtest::PlainExecutable(), "--auto-close-probe", seconds}, extra);
    // A notification posted before the probe watches could be missed, hence the wait for its first
    // line. This is an EXPECT because an ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(hmtest::WaitFor([&] { return child_->out() == "watching\n"; }, 20)) << child_->err();
    // Still owned by child_, so the pointer is good until the next call of probe or the end of the
    // test.
    return child_.get();
  }
  std::unique_ptr<hmtest::ChildProcess> child_;
};

TEST_F(AutoCloseProbeTest, ClosesAPostedAutomationBannerOnce) {
  startSim({{"profile", "sonoma"}});
  // Taken before the child starts, so its start-up can only lengthen the measured time and the
  // lower bound of 3 seconds holds.
  const auto started = std::chrono::steady_clock::now();
  hmtest::ChildProcess* child = probe("3");
  ASSERT_TRUE(sim_.post("Shortcuts", "Automation", "Running your automation \u201cMorning\u201d"));
  ASSERT_TRUE(sim_.post("Reminders", "Automation", "Running your automation \u201cMorning\u201d"));
  // The very same description again, while the first is still handled.
  ASSERT_TRUE(sim_.post("Shortcuts", "Automation", "Running your automation \u201cMorning\u201d"));
  // The probe runs out its full time even though its one close comes early.
  EXPECT_EQ(child->wait(30), 0) << child->err();
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 3.0);
  EXPECT_EQ(child->out(), "watching\nclosed=1\n");
  EXPECT_EQ(statusMessages("auto-close app="),
            std::vector<std::string>{"auto-close app=Shortcuts error=0 closed=1"});
  EXPECT_EQ(journal("dismissed"), 1);
  // Three were posted and one closed: the one from the other app and the repeated description are
  // left.
  EXPECT_EQ(remaining(), 2);
}

// A press alone is not counted; the alert has to be gone. The ignored presses therefore leave both
// the count at 0 and the log without a line.
TEST_F(AutoCloseProbeTest, CountsTheBannersThatWentAway) {
  struct Case {
    const char* name;
    json scenario;
    const char* out;
    std::vector<std::string> log;
    // Includes the message from another app posted in each row, so 1 means that the alert was
    // closed and 2 that it was not.
    int64_t remaining;
  };
  const Case kCases[] = {
      // Pressed, and still there.
      {"every press ignored",
       {{"profile", "sonoma"}, {"faults", {{"ignoreAction", 1.0}}}},
       "watching\nclosed=0\n",
       {},
       2},
      {"slow removal",
       {{"profile", "sonoma"}, {"latency", {{"removal", 0.6}}}},
       "watching\nclosed=1\n",
       {"auto-close app=Shortcuts error=0 closed=1"},
       1},
      // The alert lists no close action: its button, named only "Close", is pressed.
      {"catalina",
       {{"profile", "catalina"}},
       "watching\nclosed=1\n",
       {"auto-close app=Shortcuts error=0 closed=1"},
       1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    startSim(c.scenario);
    // Two seconds leave room for the slow row, whose alert takes 0.6 seconds to go.
    hmtest::ChildProcess* child = probe("2");
    // An alert: the auto-closer takes no banner.
    ASSERT_TRUE(sim_.postAlert("Shortcuts", "Automation", "Running your automation \u201cMorning\u201d"));
    ASSERT_TRUE(sim_.post("Messages", "Anna", "Running late"));
    EXPECT_EQ(child->wait(30), 0) << child->err();
    EXPECT_EQ(child->out(), c.out);
    EXPECT_EQ(statusMessages("auto-close app="), c.log);
    EXPECT_EQ(journal("opened"), 0);
    EXPECT_EQ(journal("decoys"), 0);
    EXPECT_EQ(remaining(), c.remaining);
    sim_.stop();
    // The log lines are compared as a whole list, so those of one row must not be there for the
    // next.
    std::filesystem::remove(env_.statusLog());
  }
}

TEST_F(AutoCloseProbeTest, TestRuleFromTheEnvironment) {
  startSim({{"profile", "tahoe"}});
  // The rule holds an app and a text, parted by a bar. The text matches in any letter case:
  // "hello" takes "Hello world", while "Goodbye" from the same app stays.
  hmtest::ChildProcess* child = probe("2", {{"HM_AUTO_CLOSE_TEST_RULE", "Finder|hello"}});
  ASSERT_TRUE(sim_.post("Finder", "Hello world"));
  ASSERT_TRUE(sim_.post("Finder", "Goodbye"));
  EXPECT_EQ(child->wait(30), 0);
  EXPECT_EQ(child->out(), "watching\nclosed=1\n");
  EXPECT_EQ(remaining(), 1);
}

TEST_F(AutoCloseProbeTest, ExitsOneWithoutOutputWhenItCannotWatch) {
  struct Case {
    const char* name;
    bool start;
    bool trust;
    const char* log;
  };
  // The row without a Notification Center has to come first, since the other one starts a
  // simulation that is not stopped in the loop. That first row never uses its trust value.
  const Case kCases[] = {
      {"no Notification Center", false, false, "auto-close start failed nc=missing"},
      {"untrusted", true, false, "auto-close start failed nc=present"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.start) startSim({{"profile", "sonoma"}}, c.trust);
    hmtest::ProcessResult result = runPlain({"--auto-close-probe", "5"}, 20);
    EXPECT_EQ(result.exitCode, 1);
    // Not even the "watching" line may appear, because callers wait for it as the sign that
    // posting can begin.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(lastStatus("auto-close start failed"), c.log);
  }
}

// ---- "--close-matching" ----

TEST_F(AutoCloseProbeTest, CloseMatchingPressesEveryMatchingTarget) {
  startSim({{"profile", "sonoma"}, {"latency", {{"removal", 0.0}}}});
  ASSERT_TRUE(sim_.post("Mail", "Lunch", "See you at noon", 3));
  ASSERT_TRUE(sim_.post("Calendar", "Standup", "In 5 minutes"));

  // Finding nothing is a success: exit code 0 and a count of 0.
  hmtest::ProcessResult none = runPlain({"--close-matching", "dinner"});
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_EQ(none.out, "closed_matching=0\n");
  EXPECT_EQ(calls("performAction"), 0);

  // The text is compared without regard to letter case, and all three copies posted under one
  // title are closed in the one run.
  hmtest::ProcessResult some = runPlain({"--close-matching", "LUNCH"});
  EXPECT_EQ(some.exitCode, 0);
  EXPECT_EQ(some.out, "closed_matching=3\n");
  EXPECT_EQ(remaining(), 1);
  EXPECT_EQ(journal("dismissed"), 3);
  EXPECT_EQ(journal("opened"), 0);
}

// The command presses each match, checks what went away and repeats. The rows tell presses from
// closed notifications, since a stubborn one can be pressed again in a later pass.
TEST_F(AutoCloseProbeTest, CloseMatchingCountsWhatWentAway) {
  struct Case {
    const char* name;
    json scenario;
    int matching;  // notifications "Lunch" posts, beside one of another app
    const char* out;
    int64_t presses;
    int64_t remaining;
  };
  // In the second row the passes close 2, 2, 3, 1 and 1, which makes 9 of 12. The 3 that resist
  // and the Calendar one make the 4 remaining. In the first row one pass of 2 presses closes
  // nothing, so 2 + 1 = 3 remain.
  const Case kCases[] = {
      // Each pass presses what is left; one that closes nothing ends the run.
      {"every press ignored: one pass",
       {{"profile", "sonoma"}, {"faults", {{"ignoreAction", 1.0}}}},
       2,
       "closed_matching=0\n",
       2,
       3},
      // The seed leaves some after every pass: 12+10+8+5+4 presses, then the limit.
      {"some presses ignored: five passes at most",
       {{"profile", "sonoma"}, {"faults", {{"ignoreAction", 0.8}, {"seed", 4}}}},
       12,
       "closed_matching=9\n",
       39,
       4},
      // Still leaving when a fixed pause would end: neither missed nor pressed twice.
      {"slow removal",
       {{"profile", "sonoma"}, {"latency", {{"removal", 0.6}}}},
       3,
       "closed_matching=3\n",
       3,
       1},
      // Close buttons named only "Close": the notification's text decides.
      {"catalina", {{"profile", "catalina"}}, 4, "closed_matching=4\n", 4, 1},
      {"tahoe", {{"profile", "tahoe"}}, 3, "closed_matching=3\n", 3, 1},
      {"sequoia", {{"profile", "sequoia"}}, 3, "closed_matching=3\n", 3, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    startSim(c.scenario);
    ASSERT_TRUE(sim_.post("Mail", "Lunch", "See you at noon", c.matching));
    ASSERT_TRUE(sim_.post("Calendar", "Standup", "In 5 minutes"));
    hmtest::ProcessResult result = runPlain({"--close-matching", "lunch"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, c.out);
    // Ties the printed number to the simulation's own record, so a wrong number in the table can't
    // hide a wrong count.
    EXPECT_EQ(result.out, "closed_matching=" + std::to_string(journal("dismissed")) + "\n");
    EXPECT_EQ(calls("performAction"), c.presses);
    EXPECT_TRUE(hmtest::WaitFor([&] { return remaining() == c.remaining; }, 20)) << remaining();
    EXPECT_EQ(journal("opened"), 0);
    EXPECT_EQ(journal("decoys"), 0);
    sim_.stop();
  }
}

// A notification the text does not name that leaves with a pressed one (its
// close empties their stack) is no credit: only the named one counts.
TEST_F(AutoCloseProbeTest, CloseMatchingCreditsOnlyTheNamedNotifications) {
  // Closing this one empties the whole stack, so a single press makes two notifications leave.
  json lunch = Alert("lunch", "Mail, Lunch, See you at noon", {{kCustomClose, "clear-all"}});
  json standup = Alert("standup", "Calendar, Standup, In 5 minutes", {{kCustomClose, "dismiss"}});
  // Puts it in the lower part of the stack: 115 + 72 = 187, the same lower edge as the stack's 35
  // + 152.
  standup["frame"] = {1080, 115, 344, 72};
  json stack = {{"id", "stack"}, {"role", "AXGroup"}, {"frame", {1080, 35, 344, 152}}, {"stack", true},
                {"children", {lunch, standup}}};
  startSim(WindowScenario(json::array({stack})));
  hmtest::ProcessResult result = runPlain({"--close-matching", "lunch"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "closed_matching=1\n");
  EXPECT_EQ(calls("performAction"), 1);
  // The journal has both departures, while the command above claims just the one that its text
  // names.
  EXPECT_EQ(journal("dismissed"), 2);
}

TEST_F(AutoCloseProbeTest, CloseMatchingPausesBeforeTheNextPass) {
  // Removals are at once: the run's length is the pause after the pass
  // that closed them, before the pass that finds none.
  startSim({{"profile", "sonoma"}, {"latency", {{"removal", 0.0}}}});
  ASSERT_TRUE(sim_.post("Mail", "Lunch", "See you at noon", 2));
  const auto started = std::chrono::steady_clock::now();
  hmtest::ProcessResult result = runPlain({"--close-matching", "lunch"});
  EXPECT_EQ(result.out, "closed_matching=2\n");
  // A lower bound only: starting the process adds to the time, so a slow machine can't fail this
  // check.
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 0.4);
}

TEST_F(AutoCloseProbeTest, CloseMatchingFailures) {
  // No simulation has been started yet, so there is no Notification Center to search.
  hmtest::ProcessResult noCenter = runPlain({"--close-matching", "lunch"});
  EXPECT_EQ(noCenter.exitCode, 1);
  EXPECT_EQ(noCenter.out, "");

  startSim({{"profile", "sonoma"}}, /*trust=*/false);
  ASSERT_TRUE(sim_.post("Mail", "Lunch", "See you at noon"));
  hmtest::ProcessResult empty = runPlain({"--close-matching", ""});
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_EQ(empty.out, "");

  // Lack of trust is not reported as a failure here: the command ends with code 0 and a count of
  // 0, and the notification stays. The auto-close probe, in contrast, exits with 1 in that case.
  hmtest::ProcessResult untrusted = runPlain({"--close-matching", "lunch"});
  EXPECT_EQ(untrusted.exitCode, 0);
  EXPECT_EQ(untrusted.out, "closed_matching=0\n");
  EXPECT_EQ(remaining(), 1);
}

}  // namespace
