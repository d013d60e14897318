// Control resolution and the batch over explicit trees.
#include <gtest/gtest.h>

#include <mutex>
#include <optional>

#include "engine/ControlResolution.h"
#include "engine/DismissBatch.h"
#include "engine/DismissRun.h"
#include "engine/NotificationCenterApplication.h"
#include "engine/OverflowDrain.h"
#include "logs/StatePaths.h"
#include "platform/RunningApplications.h"
#include "tests/engine/EngineSim.h"

namespace {

using enginetest::FindByDescription;
using enginetest::json;
using enginetest::PressTarget;
using enginetest::SimCenter;
using enginetest::WindowsScenario;

// Describes Notification Center trees as JSON, runs them in a SimCenter and checks control
// resolution, the dismiss batch, the count of removed notifications and the restart against them.
// The helpers nest into a scenario; a test then takes the root from the simulation, finds its
// element by description and wraps it in a target for the engine. Results are read from the
// returned targets, from the simulation's counters and state, and from the diagnostics log. A few
// tests need no tree and build their targets or scans by hand.
json button(const std::string& id, const std::string& description, std::array<double, 4> frame,
            json effect = "dismiss") {
  json b = {{"id", id},
            {"role", "AXButton"},
            {"roleDescription", "button"},
            {"frame", frame},
            {"actions", {{"AXPress", effect}}}};
  // With an empty description the key is left out altogether, so the node has no description
  // instead of a blank one.
  if (!description.empty()) b["description"] = description;
  return b;
}

// Pressing the banner itself has the effect "open", so a test that wants a dismissal needs another
// control. The extra keys are mostly links such as closeButton, whose value is the id of another
// node in the tree. The id is fixed, so a tree should hold one such banner.
json banner(const std::string& description, std::array<double, 4> frame, json children,
            json extra = json::object()) {
  json b = {{"id", "banner"},      {"role", "AXGroup"},    {"description", description},
            {"frame", frame},      {"notification", true}, {"actions", {{"AXPress", "open"}}},
            {"children", children}};
  // Extra keys are written last and replace a default of the same name.
  for (auto& [key, value] : extra.items()) b[key] = value;
  return b;
}

json oneWindow(json content) {
  return json::array({{{"id", "w"}, {"role", "AXWindow"}, {"children", {content}}}});
}

TEST(ControlResolution, OnlyLargePressTargetsAreResolved) {
  struct Case {
    const char* name;
    double width;
    double height;
    bool resolved;
  };
  // The limit is 120 by 80 inclusive, and passing it in one direction is enough: 121x80 and 120x81
  // are both resolved to the close button, while 120x80 keeps its own element.
  const Case kCases[] = {
      {"120x80 unchanged", 120, 80, false},
      {"121x80 resolved", 121, 80, true},
      {"120x81 resolved", 120, 81, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SimCenter sim(
        WindowsScenario(oneWindow(banner("Mail banner", {1000, 100, c.width, c.height},
                                         {button("cb", "", {1100, 102, 16, 16})}, {{"closeButton", "cb"}}))));
    HMElementRef root = sim.root();
    HMElementRef element = FindByDescription(root.get(), "Mail banner");
    ASSERT_TRUE(element);
    const HMDismissTarget resolved = HMResolvedTarget(PressTarget(element.get()));
    // CFEqual compares the elements themselves; two references to one element may be different
    // pointers, so comparing pointers could report a change where there is none.
    EXPECT_EQ(
        !CFEqual(reinterpret_cast<CFTypeRef>(resolved.element()), reinterpret_cast<CFTypeRef>(element.get())),
        c.resolved);
    if (c.resolved) {
      EXPECT_EQ(resolved.score(), 260);
      EXPECT_EQ(resolved.reason(), "attribute-control:AXCloseButton");
      EXPECT_EQ(resolved.snapshot(), "axbutton button");
      EXPECT_EQ(resolved.action(), "AXPress");
    }
  }
}

TEST(ControlResolution, AttributeControls) {
  struct Case {
    const char* name;
    json extra;
    json control;
    std::string reason;
    std::string snapshot;
  };
  // The first control has no role or description, so its snapshot falls back to the attribute's
  // name in lower case. In the last row the close button exists but has no action, and the search
  // must go on to the cancel button instead of giving up.
  const Case kCases[] = {
      {"close button without own text",
       {{"closeButton", "cb"}},
       {{"id", "cb"}, {"frame", {1100, 102, 16, 16}}, {"actions", {{"AXPress", "dismiss"}}}},
       "attribute-control:AXCloseButton",
       "axclosebutton"},
      {"cancel button when there is no close button",
       {{"cancelButton", "cb"}},
       button("cb", "Cancel", {1100, 102, 16, 16}),
       "attribute-control:AXCancelButton",
       "axbutton button cancel"},
      {"close button without any press falls to the cancel button",
       {{"closeButton", "dead"}, {"cancelButton", "cb"}},
       button("cb", "Cancel", {1100, 102, 16, 16}),
       "attribute-control:AXCancelButton",
       "axbutton button cancel"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // This node has a role and a frame but no actions. It is in every row's tree, but only the
    // last row links to it.
    json dead = {{"id", "dead"}, {"role", "AXButton"}, {"frame", {1, 1, 5, 5}}};
    SimCenter sim(
        WindowsScenario(oneWindow(banner("Mail banner", {1000, 100, 300, 80}, {c.control, dead}, c.extra))));
    HMElementRef root = sim.root();
    HMElementRef element = FindByDescription(root.get(), "Mail banner");
    auto control = HMCloseControlAttributeTarget(element.get());
    // The control is dereferenced below, so the test has to stop here if none was found.
    ASSERT_TRUE(control);
    EXPECT_EQ(control->score(), 260);
    EXPECT_EQ(control->reason(), c.reason);
    EXPECT_EQ(control->snapshot(), c.snapshot);
  }
}

TEST(ControlResolution, SubtreeSearchScoresTheCloseButton245) {
  // Right edge 12 from the banner's, top 10 below it.
  SimCenter sim(WindowsScenario(oneWindow(
      banner("Notification from Mail", {1000, 100, 300, 80}, {button("x", "Close", {1272, 110, 16, 16})}))));
  HMElementRef root = sim.root();
  HMElementRef element = FindByDescription(root.get(), "Notification from Mail");
  // The same Close button at 1010,160 in such a banner scores 205 in SubtreeRules. The 40 points
  // up to 245 therefore come from its place near the top right corner.
  const HMDismissTarget resolved = HMResolvedTarget(PressTarget(element.get()));
  EXPECT_EQ(resolved.score(), 245);
  EXPECT_EQ(resolved.reason(),
            "focused-press-fallback,close-words,button-role,small-frame,notification-context,top-rightish,"
            "near-top");
  EXPECT_EQ(resolved.snapshot(), "axbutton button close");
}

TEST(ControlResolution, SubtreeRules) {
  struct Case {
    const char* name;
    json children;
    std::string winner;  // description of the chosen control; empty: the banner itself
    int64_t score;
  };
  // The banner spans x 1000 to 1300 and y 100 to 180. A button at 1010,160 lies at the lower left
  // and scores 205; one at 1280,100 touches the top right corner and scores 245, which wins even
  // from inside a nested group. On a tie the earlier one stays. Position and size alone are not
  // enough: the Options button is small and pressable but has no close word.
  const Case kCases[] = {
      {"equal scores: first in breadth-first order",
       {button("a", "Close", {1010, 160, 16, 16}), button("b", "Close…", {1030, 160, 16, 16})},
       "Close",
       205},
      {"deeper but better wins",
       {button("a", "Close", {1010, 160, 16, 16}),
        {{"id", "g"}, {"role", "AXGroup"}, {"children", {button("b", "Clear", {1280, 100, 16, 16})}}}},
       "Clear",
       245},
      // Its place would win, but its own label names the app's action.
      {"a labelled app button in the corner is never the control",
       {button("a", "Close", {1010, 160, 16, 16}), button("b", "Delete", {1280, 100, 16, 16}, "decoy"),
        button("c", "Close Issue", {1260, 100, 16, 16}, "decoy")},
       "Close",
       205},
      {"large press-only control never qualifies", {button("big", "Close", {1000, 100, 200, 60})}, "", 0},
      {"large control with explicit close action and close words",
       {{{"id", "big"},
         {"role", "AXGroup"},
         {"description", "Clear All"},
         {"frame", {1000, 100, 200, 60}},
         {"actions", {{"AXClose", "dismiss"}}}}},
       "Clear All",
       180 + 30 + 15 + 10},
      {"a check box that says clear is never the control",
       {{{"id", "cb"},
         {"role", "AXCheckBox"},
         {"description", "Clear"},
         {"frame", {1280, 100, 16, 16}},
         {"actions", {{"AXPress", "decoy"}}}}},
       "",
       0},
      {"no qualifying control: nothing to press",
       {button("opt", "Options", {1000, 100, 100, 30}, "decoy")},
       "",
       0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SimCenter sim(
        WindowsScenario(oneWindow(banner("Notification from Mail", {1000, 100, 300, 80}, c.children))));
    HMElementRef root = sim.root();
    HMElementRef element = FindByDescription(root.get(), "Notification from Mail");
    const HMDismissTarget resolved = HMResolvedTarget(PressTarget(element.get()));
    // No winner means a target with a null element, not the banner: pressing the banner would open
    // the notification. The loop moves on before the attribute is read, as there is no element to
    // read it from.
    if (c.winner.empty()) {
      EXPECT_EQ(resolved.element(), nullptr);
      continue;
    }
    EXPECT_EQ(HMStringAttribute(resolved.element(), "AXDescription").value_or(""), c.winner);
    EXPECT_EQ(resolved.score(), c.score);
  }
}

// What the subtree search never presses, and the limits it keeps.
TEST(ControlResolution, SubtreeSearchPressesNoWrongControl) {
  // The fillers use up the search's visits. With 130 texts in front, the group that holds the
  // close button comes 131st among the banner's children, and the button itself later still.
  json fillers = json::array();
  for (int i = 0; i < 130; ++i) {
    fillers.push_back({{"id", "t" + std::to_string(i)}, {"role", "AXStaticText"}, {"value", "line"}});
  }
  // At this place the same button scores 245 in the test above, so only the visit limit can keep
  // it from being chosen.
  json deep = {
      {"id", "deep"}, {"role", "AXGroup"}, {"children", {button("x", "Close", {1272, 110, 16, 16})}}};
  fillers.push_back(deep);
  // The icon is small and can be pressed, but its own description is just Mail. The close inside
  // the banner's "closed" belongs to the banner's text and must not count as the icon's own word,
  // or the press would open the notification.
  json icon = {{"id", "icon"},
               {"role", "AXImage"},
               {"description", "Mail"},
               {"frame", {1010, 110, 32, 32}},
               {"actions", {{"AXPress", "open"}}}};
  struct Case {
    const char* name;
    std::string text;
    json children;
    json extra;
    std::string winner;  // empty: nothing to press
  };
  // In the last row both links lead to working buttons, so the row fixes their order: the close
  // button is taken first.
  const Case kCases[] = {
      {"a text that says closed: not the app icon", "Notification: your order has closed", {icon}, {}, ""},
      {"no close control: not Reply",
       "Notification from Mail",
       {button("r", "Reply", {1200, 150, 60, 24}, "decoy")},
       {},
       ""},
      {"a close control past 120 visits is not reached", "Notification from Mail", fillers, {}, ""},
      {"close button before cancel button",
       "Notification from Mail",
       {button("cb", "Close it", {1280, 100, 16, 16}), button("kb", "Cancel it", {1260, 100, 16, 16})},
       {{"closeButton", "cb"}, {"cancelButton", "kb"}},
       "Close it"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SimCenter sim(WindowsScenario(oneWindow(banner(c.text, {1000, 100, 300, 80}, c.children, c.extra))));
    HMElementRef root = sim.root();
    HMElementRef element = FindByDescription(root.get(), c.text);
    ASSERT_TRUE(element);
    const HMDismissTarget resolved = HMResolvedTarget(PressTarget(element.get()));
    if (c.winner.empty()) {
      EXPECT_EQ(resolved.element(), nullptr);
    } else {
      EXPECT_EQ(HMStringAttribute(resolved.element(), "AXDescription").value_or(""), c.winner);
    }
  }
}

TEST(ControlResolution, ExplicitDismissActionsComeBackUnchanged) {
  // A frame of 900 by 900 is far past the size limit for resolving, so it is the explicit action
  // that keeps this target as it is.
  HMDismissTarget target(nullptr, "Name:Clear All", CGRect{{0, 0}, {900, 900}}, 220, "s", "r");
  EXPECT_EQ(HMResolvedTarget(target).action(), "Name:Clear All");
  EXPECT_TRUE(HMTargetUsesClearAction(target));
  EXPECT_FALSE(HMTargetUsesClearAction(HMDismissTarget(nullptr, "AXPress", CGRectNull, 1, "", "")));
}

TEST(DismissBatch, TargetsResolvingToOneControlPressItOnce) {
  json group = {{"id", "g"}, {"role", "AXGroup"}, {"notification", true}, {"children", json::array()}};
  for (int i = 0; i < 3; ++i) {
    // Each banner is 300 wide and so large enough to be resolved, and all three link to the same
    // close button. Their own press does nothing, so pressing a banner would dismiss nothing.
    group["children"].push_back({{"id", "b" + std::to_string(i)},
                                 {"role", "AXGroup"},
                                 {"description", "Banner " + std::to_string(i)},
                                 {"frame", {1000, 100 + 90.0 * i, 300, 80}},
                                 {"actions", {{"AXPress", "noop"}}},
                                 {"closeButton", "cb"}});
  }
  // The shared control sits beside the banners in the group, so it is reached through their links
  // and not by a search below them.
  group["children"].push_back(button("cb", "Close", {1280, 100, 16, 16}));
  SimCenter sim(WindowsScenario(oneWindow(group)));
  HMElementRef root = sim.root();
  HMTargetList targets;
  for (int i = 0; i < 3; ++i) {
    targets.push_back(PressTarget(FindByDescription(root.get(), "Banner " + std::to_string(i)).get()));
  }
  // Taken just before the batch, so that the difference below counts the batch's own calls.
  const int64_t before = sim.performCalls();
  HMKeySet keys;
  const HMTargetList succeeded = HMRunDismissBatch(targets, keys);
  EXPECT_EQ(sim.performCalls() - before, 1);
  ASSERT_EQ(succeeded.size(), 1u);
  // The batch returns the target it was given, not the control it pressed. Of the three that share
  // the control, the first one stands for the press.
  EXPECT_EQ(succeeded[0].snapshot(), targets[0].snapshot());
  EXPECT_TRUE(keys.empty());
  auto line = hmtest::ReadFile(HMDiagnosticsLogPath());
  // Eligible counts the targets that came in, attempted the presses left after shared controls are
  // merged: three banners, one press. The space after failed=0 ends the number, so the match
  // covers the whole value.
  EXPECT_NE(line.find("batch actions eligible=3 attempted=1 clear=0 close=1 failed=0 "), std::string::npos);
}

TEST(DismissBatch, FailedActionMakesTargetAndControlIneffective) {
  // A number in place of an effect name makes the press fail with that error.
  json failing = banner("Mail banner", {1000, 100, 300, 80},
                        {button("cb", "Close", {1280, 100, 16, 16}, -25204)}, {{"closeButton", "cb"}});
  json fine = {{"id", "ok"},
               {"role", "AXButton"},
               {"description", "Clear"},
               {"frame", {10, 10, 16, 16}},
               {"actions", {{"Name:Clear", "dismiss"}}}};
  SimCenter sim(WindowsScenario(
      json::array({{{"id", "w"}, {"role", "AXWindow"}, {"children", {failing}}},
                   {{"id", "w2"}, {"role", "AXWindow"}, {"notification", true}, {"children", {fine}}}})));
  HMElementRef root = sim.root();
  const HMDismissTarget bannerTarget = PressTarget(FindByDescription(root.get(), "Mail banner").get());
  HMElementRef ok = FindByDescription(root.get(), "Clear");
  // Built by hand because the action to perform is the custom Name:Clear. It also shows that a
  // failure on one target does not stop the other.
  const HMDismissTarget clearTarget(ok.get(), "Name:Clear", HMFrameForElement(ok.get()), 150,
                                    "axbutton clear", "r");
  HMKeySet keys;
  const HMTargetList succeeded = HMRunDismissBatch({bannerTarget, clearTarget}, keys);
  ASSERT_EQ(succeeded.size(), 1u);
  EXPECT_EQ(succeeded[0].action(), "Name:Clear");
  // Two keys come from one failure: the banner's own and that of the button it resolved to. A
  // later pass that excludes these keys then leaves out both, even if its scan finds the button
  // directly.
  EXPECT_EQ(keys, (HMKeySet{HMProgressIdentityKeyForTarget(bannerTarget), "AXPress|axbutton button close"}));
  auto log = hmtest::ReadFile(HMDiagnosticsLogPath());
  // The failed press is counted under failed and not under attempted, so two eligible targets give
  // attempted=1 and failed=1.
  EXPECT_NE(log.find("batch actions eligible=2 attempted=1 clear=1 close=0 failed=1 "), std::string::npos);
}

TEST(DismissBatch, ProgressCountsDownOncePerAction) {
  json group = {{"id", "g"}, {"role", "AXGroup"}, {"children", json::array()}};
  for (int i = 0; i < 5; ++i) {
    // Every button gets a notification of its own, so five presses dismiss five notifications and
    // none of the targets share a control.
    json n = {{"id", "n" + std::to_string(i)},
              {"role", "AXGroup"},
              {"notification", true},
              {"children",
               {button("c" + std::to_string(i), "Close " + std::to_string(i), {10.0 * i, 10, 16, 16})}}};
    group["children"].push_back(n);
  }
  SimCenter sim(WindowsScenario(oneWindow(group), {{"latency", {{"action", 0.05}, {"removal", 0.0}}}}));
  HMElementRef root = sim.root();
  HMTargetList targets;
  for (int i = 0; i < 5; ++i) {
    targets.push_back(PressTarget(FindByDescription(root.get(), "Close " + std::to_string(i)).get()));
  }
  std::mutex m;
  std::vector<int64_t> reports;
  // The lock lets reports arrive from several threads at once without damaging the vector.
  HMSetProgressHandler([&](int64_t n) {
    std::lock_guard<std::mutex> lock(m);
    reports.push_back(n);
  });
  HMKeySet keys;
  EXPECT_EQ(HMRunDismissBatch(targets, keys).size(), 5u);
  // The handler holds references to the mutex and the vector, so it has to be removed before they
  // go out of scope.
  HMClearProgressHandler();
  // Reports may arrive in any order, so the test compares them sorted: for five actions the
  // numbers left are 4 down to 0, each once, and the starting 5 is not reported.
  std::sort(reports.begin(), reports.end());
  EXPECT_EQ(reports, (std::vector<int64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(sim.state()["journal"]["dismissed"].get<int64_t>(), 5);
}

TEST(DismissRun, RemovedCountsOnlyTargetsWhoseElementIsGone) {
  json group = {{"id", "g"},
                {"role", "AXGroup"},
                {"notification", true},
                {"children", {button("c", "Close", {10, 10, 16, 16})}}};
  json other = {{"id", "g2"},
                {"role", "AXGroup"},
                {"notification", true},
                {"children", {button("k", "Keep", {10, 40, 16, 16}, "noop")}}};
  SimCenter sim(
      WindowsScenario(json::array({{{"id", "w"}, {"role", "AXWindow"}, {"children", {group, other}}}})));
  HMElementRef root = sim.root();
  const HMDismissTarget pressed = PressTarget(FindByDescription(root.get(), "Close").get());
  const HMDismissTarget kept = PressTarget(FindByDescription(root.get(), "Keep").get());
  ASSERT_EQ(AXUIElementPerformAction(pressed.element(), "AXPress"), kAXErrorSuccess);
  // An element may outlive the successful press for a moment. The rows below need it gone, so the
  // test waits for the tree to lose it before it builds any scan.
  ASSERT_TRUE(hmtest::WaitFor([&] { return !FindByDescription(root.get(), "Close"); }, 5));
  // Makes a scan from pairs of element and key. This lets a row leave out a notification that is
  // still in the tree, or give two different elements the same key.
  auto scanOf = [](std::vector<std::pair<AXUIElementRef, std::string>> shown) {
    HMNotificationScan scan;
    for (auto& [element, key] : shown)
      scan.notifications.push_back({HMElementRef::retain(element), key, true, ""});
    return scan;
  };
  struct Case {
    const char* name;
    HMNotificationScan before;
    HMNotificationScan after;
    int64_t credit;
  };
  // Credit in these rows takes both a drop in the number under a key and an element that is gone.
  // In the first row two keys vanish, but one element is still alive, so the credit is 1. In the
  // fourth the element is gone, but the count under its key stays 1, so there is none.
  const Case kCases[] = {
      // Both are missing from the later scan; only the pressed one is gone.
      {"missing but alive", scanOf({{pressed.element(), "a"}, {kept.element(), "b"}}), scanOf({}), 1},
      {"the one left", scanOf({{pressed.element(), "a"}, {kept.element(), "b"}}),
       scanOf({{kept.element(), "b"}}), 1},
      // Look-alikes: the gone one may be matched by name to the one that stays.
      {"look-alikes, one gone", scanOf({{kept.element(), "same"}, {pressed.element(), "same"}}),
       scanOf({{kept.element(), "same"}}), 1},
      // One left, a new look-alike arrived: no fewer of that kind, no credit.
      {"a new look-alike arrived", scanOf({{pressed.element(), "same"}}), scanOf({{kept.element(), "same"}}),
       0},
      // Without an element (a record built without a tree) a notification counts as gone.
      {"no element", scanOf({{nullptr, "a"}}), scanOf({}), 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMConfirmedDismissedCount(c.before, c.after), c.credit);
  }
}

TEST(OverflowDrain, NotificationsPerApp) {
  hmtest::ScratchEnv env;
  // Named by the part of their own description before ", "; a stack counts
  // what it holds, a notification without a description counts as "?".
  HMNotificationScan scan;
  // The counts add up per app: Mail has 1 + 1 = 2, Calendar a stack of 3, and the one without a
  // description 1. The largest is 3, although Mail has more separate entries.
  const std::pair<const char*, int64_t> kNotifications[] = {
      {"Mail, Lunch, See you at noon", 1}, {"Mail, Later, Tea", 1}, {"Calendar, Standup, now", 3}, {"", 1}};
  for (const auto& [description, count] : kNotifications) {
    HMScannedNotification n;
    n.description = description;
    n.count = count;
    scan.notifications.push_back(std::move(n));
  }
  EXPECT_EQ(HMMaxNotificationsPerApp(scan), 3);
  std::string line;
  // The last matching line wins, so earlier counts in the same log do not matter.
  for (const auto& l : hmtest::SplitLines(hmtest::ReadFile(HMDiagnosticsLogPath()))) {
    if (l.find("alerts per app ") != std::string::npos) line = l.substr(l.find("alerts per app "));
  }
  // Each entry is looked for by itself, which leaves the order of the apps in the line open.
  for (const char* entry : {"Mail=2", "Calendar=3", "?=1"})
    EXPECT_NE(line.find(entry), std::string::npos) << line;
  EXPECT_EQ(HMMaxNotificationsPerApp(HMNotificationScan{}), 0);
}

TEST(OverflowDrain, RestartWaitsForTheNewNotificationCenter) {
  struct Case {
    const char* name;
    bool ignoreSigterm;
  };
  // One that lets SIGTERM pass is gone only through SIGKILL.
  const Case kCases[] = {{"ends on SIGTERM", false}, {"lets SIGTERM pass", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The delay puts a gap between the end of the old process and the start of the new one, so the
    // restart has to wait for the new process instead of returning at once.
    SimCenter sim(
        WindowsScenario(json::array(), {{"ignoreSigterm", c.ignoreSigterm}, {"restartDelay", 0.1}}));
    auto nc = HMNotificationCenterApplication();
    ASSERT_TRUE(nc);
    // The start time identifies the process more firmly than its pid, which the system can give to
    // a later process.
    const std::optional<uint64_t> oldStart = HMProcessStartTime(nc->processIdentifier());
    ASSERT_TRUE(oldStart);
    const pid_t newPid = HMRestartNotificationCenter(nc->processIdentifier(), nc);
    EXPECT_GT(newPid, 0);
    EXPECT_NE(newPid, nc->processIdentifier());
    // After the call nc still describes the old process. Its pid now has no start time or, if it
    // was reused, a different one; either way the old process has ended.
    EXPECT_NE(HMProcessStartTime(nc->processIdentifier()), oldStart);
    EXPECT_EQ(sim.state()["restarts"].get<int64_t>(), 1);
    // The pid returned must be the one the simulation itself runs under now, not just some new
    // number.
    EXPECT_EQ(sim.state()["ncPid"].get<int64_t>(), newPid);
  }
}

}  // namespace
