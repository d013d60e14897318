// One press per group where a control clears a whole group, against the
// simulated Notification Center: what is pressed, what is counted, and the
// fallback to the members' own controls.
#include <gtest/gtest.h>

#include <regex>

#include "engine/DismissRun.h"
#include "engine/GroupPresses.h"
#include "logs/Log.h"
#include "tests/engine/EngineSim.h"

namespace {

using enginetest::json;
using enginetest::SimCenter;

const std::string kCloseAction = "Name:Close\nTarget:0x0\nSelector:(null)";

json alert(const std::string& id, const std::string& app, double y) {
  return enginetest::AlertElement(id, app + ", Title " + id + ", Body " + id, y, {{kCloseAction, "dismiss"}});
}

json heading(const std::string& app, double y) {
  return {{"id", "heading-" + app}, {"role", "AXHeading"}, {"title", app}, {"frame", {1080, y, 200, 20}}};
}

// An app's small close button as sequoia draws it, with the given effect.
json appButton(const std::string& app, double y, json effect) {
  return {{"id", "clear-" + app},
          {"role", "AXButton"},
          {"roleDescription", "button"},
          {"description", "Close"},
          {"frame", {1400, y, 20, 20}},
          {"actions", {{"AXPress", std::move(effect)}}}};
}

// Window > group holding the sections, and optionally a group with one
// notification outside any section. The sections leave with their last
// notification, headings and buttons included, as sequoia's do.
json sectionsWindow(json sections, bool withLoneNotification) {
  json children = json::array(
      {{{"id", "sections"}, {"role", "AXGroup"}, {"stack", true}, {"children", std::move(sections)}}});
  if (withLoneNotification) {
    children.push_back({{"id", "lone"}, {"role", "AXGroup"}, {"children", {alert("lone-1", "Music", 900)}}});
  }
  return json::array({{{"id", "w"},
                       {"role", "AXWindow"},
                       {"title", "Notification Center"},
                       {"frame", {1064, 25, 376, 875}},
                       {"children", std::move(children)}}});
}

std::string diagnostics() { return hmtest::ReadFile(HMDiagnosticsLogPath()); }

// Every batch line of the log says failed=0.
int64_t failedPresses(const std::string& log) {
  static const std::regex kBatch(R"(batch actions .* failed=(\d+))");
  int64_t failed = 0;
  for (const std::string& line : hmtest::SplitLines(log)) {
    std::smatch m;
    if (std::regex_search(line, m, kBatch)) failed += std::stoll(m[1]);
  }
  return failed;
}

TEST(GroupPresses, SequoiaPressesOneButtonPerApp) {
  json notifications = json::array();
  for (int i = 0; i < 60; ++i) {
    const std::string app = "App" + std::to_string(i % 20);
    notifications.push_back({{"app", app}, {"title", "Message " + std::to_string(i)}});
  }
  SimCenter sim(enginetest::ProfileScenario("sequoia", notifications));
  const auto [result, state] = sim.dismissNow();
  SCOPED_TRACE(state.dump());
  EXPECT_EQ(result, (HMDismissResult{HMDismissStatusSuccess, 60, 0}));
  EXPECT_EQ(state["journal"]["dismissed"].get<int64_t>(), 60);
  EXPECT_EQ(state["calls"]["performAction"].get<int64_t>(), 20);
  EXPECT_EQ(state["journal"]["noops"].get<int64_t>(), 0);
  EXPECT_EQ(failedPresses(diagnostics()), 0);
}

// Presses start before the scan has read everything only where every
// element left to read lies inside a notification its group control clears.
TEST(GroupPresses, PressesStartWhileTheScanGoesOnWhereSettled) {
  auto profile = [](const std::string& name, bool stack) {
    return enginetest::ProfileScenario(
        name, json::array({{{"app", "Mail"}, {"title", "Hi"}, {"count", 4}, {"stack", stack}},
                           {{"app", "Notes"}, {"title", "Todo"}, {"count", 3}, {"stack", stack}}}));
  };
  // Beside a section, a notification whose close button is a level deeper
  // than the section's texts: it is not read when the section is.
  json lone = enginetest::NotificationElement("lone", "Music, Now playing", 900);
  lone["children"] = json::array({{{"id", "lone-close"},
                                   {"role", "AXButton"},
                                   {"description", "Close"},
                                   {"frame", {1074, 894, 18, 18}},
                                   {"actions", {{"AXPress", "dismiss"}}}}});
  json deeper = sectionsWindow({heading("Notes", 35), appButton("Notes", 35, "clear-all"), alert("n1", "Notes", 115),
                                alert("n2", "Notes", 195)},
                               false);
  deeper[0]["children"].push_back({{"id", "other"}, {"role", "AXGroup"}, {"children", {lone}}});
  struct Case {
    const char* name;
    json scenario;
    int64_t dismissed;
    int64_t presses;
    const char* early;  // the line's count, or null for no early presses
  };
  const Case kCases[] = {
      {"sequoia's app buttons", profile("sequoia", false), 7, 2, "pressing=2"},
      {"a sonoma stack", profile("sonoma", true), 7, 2, "pressing=2"},
      {"tahoe without groups", profile("tahoe", false), 7, 7, nullptr},
      {"catalina's windows", profile("catalina", false), 7, 7, nullptr},
      {"a notification outside the groups still to read", enginetest::WindowsScenario(deeper), 3, 2, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SimCenter sim(c.scenario);
    const auto [result, state] = sim.dismissNow();
    SCOPED_TRACE(state.dump());
    EXPECT_EQ(result, (HMDismissResult{HMDismissStatusSuccess, c.dismissed, 0}));
    EXPECT_EQ(state["journal"]["noops"].get<int64_t>(), 0);
    EXPECT_EQ(state["calls"]["performAction"].get<int64_t>(), c.presses);
    const std::string log = diagnostics();
    const size_t early = log.find("presses start while the scan goes on");
    EXPECT_EQ(early != std::string::npos, c.early != nullptr) << log;
    if (c.early) {
      EXPECT_NE(log.find(std::string("presses start while the scan goes on ") + c.early), std::string::npos);
      EXPECT_LT(early, log.find("scan root=window-0")) << log;
    }
    std::filesystem::remove(HMDiagnosticsLogPath());
  }
}

TEST(GroupPresses, MembersOnlyWhereTheGroupControlDidNotClearThem) {
  struct Case {
    const char* name;
    json windows;
    int64_t presses;  // every press hmsim saw
    int64_t noops;
    int64_t errors;
    int64_t failed;  // failed presses in the diagnostics
  };
  const Case kCases[] = {
      // Mail's button stands beside no notification of its own: a press
      // would be a wrong one (decoy) and is never made.
      {"a button whose group is gone",
       sectionsWindow({heading("Mail", 35), appButton("Mail", 35, "decoy"), heading("Notes", 115),
                       appButton("Notes", 115, "clear-all"), alert("n1", "Notes", 195),
                       alert("n2", "Notes", 275)},
                      false),
       1, 0, 0, 0},
      {"a button that does nothing",
       sectionsWindow({heading("Notes", 35), appButton("Notes", 35, "noop"), alert("n1", "Notes", 115),
                       alert("n2", "Notes", 195)},
                      false),
       3, 1, 0, 0},
      {"a button that refuses",
       sectionsWindow({heading("Notes", 35), appButton("Notes", 35, -25200), alert("n1", "Notes", 115),
                       alert("n2", "Notes", 195)},
                      false),
       3, 0, 1, 1},
      // The lone notification's press makes progress in the same batch:
      // the button that did nothing is still not pressed again.
      {"a button that does nothing beside progress",
       sectionsWindow({heading("Notes", 35), appButton("Notes", 35, "noop"), alert("n1", "Notes", 115),
                       alert("n2", "Notes", 195)},
                      true),
       4, 1, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SimCenter sim(enginetest::WindowsScenario(c.windows));
    const int64_t delivered = sim.state()["notifications"]["remaining"].get<int64_t>();
    const auto [result, state] = sim.dismissNow();
    SCOPED_TRACE(state.dump());
    EXPECT_EQ(result, (HMDismissResult{HMDismissStatusSuccess, delivered, 0}));
    EXPECT_EQ(state["journal"]["dismissed"].get<int64_t>(), delivered);
    EXPECT_EQ(state["journal"]["decoys"].get<int64_t>(), 0);
    EXPECT_EQ(state["journal"]["noops"].get<int64_t>(), c.noops);
    EXPECT_EQ(state["journal"]["errors"].get<int64_t>(), c.errors);
    EXPECT_EQ(state["calls"]["performAction"].get<int64_t>(), c.presses);
    EXPECT_EQ(failedPresses(diagnostics()), c.failed);
    std::filesystem::remove(HMDiagnosticsLogPath());
  }
}

// Without group controls a batch presses the eligible targets as they are;
// with them, the same order minus the members of the groups pressed.
TEST(GroupPresses, OrderIsKeptAndOnlyMembersAreHeld) {
  struct Case {
    const char* name;
    json scenario;
    size_t held;
  };
  auto profile = [](const std::string& name, json notifications) {
    return json{{"profile", name}, {"overflowLimit", 100}, {"notifications", std::move(notifications)}};
  };
  const json five = json::array({{{"app", "Mail"}, {"title", "Hi"}, {"count", 3}},
                                 {{"app", "Notes"}, {"title", "Todo"}, {"count", 2}}});
  const Case kCases[] = {
      {"tahoe", profile("tahoe", five), 0},
      {"catalina", profile("catalina", five), 0},
      {"sonoma", profile("sonoma", five), 0},
      {"sonoma with a stack of four",
       profile("sonoma", json::array({{{"app", "Slack"}, {"title", "#build"}, {"count", 4}, {"stack", true}},
                                      {{"app", "Mail"}, {"title", "Hi"}, {"count", 2}}})),
       4},
      {"sequoia", profile("sequoia", five), 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SimCenter sim(c.scenario);
    HMElementRef root = sim.root();
    ASSERT_TRUE(root);
    const HMNotificationScan scan = HMScanNotificationCenter(root.get());
    const HMTargetList sorted = HMSortedTargets(scan.targets);
    const HMTargetList pressed = HMGroupFirstTargets(scan, sorted);
    ASSERT_EQ(pressed.size() + c.held, sorted.size());
    // pressed is a subsequence of sorted, in the same order.
    size_t at = 0;
    for (const HMDismissTarget& target : pressed) {
      while (at < sorted.size() && sorted[at].element() != target.element()) ++at;
      ASSERT_LT(at, sorted.size()) << target.snapshot();
      ++at;
    }
  }
}

}  // namespace
