// The scan, the control resolution and the batch over small explicit trees
// of the simulated Notification Center.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "ax/AXHelpers.h"
#include "engine/ControlResolution.h"
#include "engine/DismissBatch.h"
#include "engine/OverflowDrain.h"
#include "engine/TargetScan.h"
#include "logs/StatePaths.h"
#include "tests/engine/EngineSim.h"

namespace {

using enginetest::json;
using enginetest::SimCenter;
using enginetest::WindowsScenario;

// The line breaks are part of the action's name. The same string is the key in a banner's actions
// and the expected value of action(), so both must match to the character.
const std::string kCustomClose = "Name:Close\nTarget:0x0\nSelector:(null)";

// A 16 by 16 button whose only action is AXPress. The effect tells the simulation what a press
// does: "dismiss" by default, "decoy" for a control that must not be chosen.
json closeButton(const std::string& id, double x, double y, const std::string& description = "Close",
                 json effect = "dismiss") {
  return {{"id", id},
          {"role", "AXButton"},
          {"roleDescription", "button"},
          {"description", description},
          {"frame", {x, y, 16, 16}},
          {"actions", {{"AXPress", effect}}}};
}

// Each match overwrites the one before, so earlier scans in the same log don't count. The result
// starts at the prefix, dropping whatever the line holds before it, and is empty when no line
// matches.
std::string lastLogLine(const std::string& prefix) {
  std::string found;
  for (const auto& line : hmtest::SplitLines(hmtest::ReadFile(HMDiagnosticsLogPath()))) {
    const size_t at = line.find(prefix);
    if (at != std::string::npos) found = line.substr(at);
  }
  return found;
}

// Both limits are inclusive: at 120x80 the banner's own target (220) stands alone, while a height
// of 81 or a width of 300 also brings in the button inside it (92). Widths between 120 and 300 are
// not pinned here.
TEST(TreeScan, BannerRuleScoresAndPrunesOnlyCompactBanners) {
  struct Case {
    const char* name;
    double width;
    double height;
    std::vector<int64_t> scores;
  };
  const Case kCases[] = {
      {"120x80 banner: its close button is not searched", 120, 80, {220}},
      {"300 wide banner is searched further", 300, 80, {220, 92}},
      {"81 high banner is searched further", 120, 81, {220, 92}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The banner offers both AXPress, which opens it, and the custom close, so the expected action
    // shows that the explicit close wins over the plain press.
    json banner = {{"id", "banner"},
                   {"role", "AXGroup"},
                   {"subrole", "AXNotificationCenterAlert"},
                   {"description", "Mail, Lunch, See you at noon"},
                   {"frame", {1080, 35, c.width, c.height}},
                   {"notification", true},
                   {"actions", {{"AXPress", "open"}, {kCustomClose, "dismiss"}}},
                   {"children", {closeButton("x", 1082, 37)}}};
    SimCenter sim(WindowsScenario({{{"id", "w"}, {"role", "AXWindow"}, {"children", {banner}}}}));
    HMElementRef root = sim.root();
    const HMTargetList targets = HMCurrentTargets(root.get());
    std::vector<int64_t> scores;
    for (const auto& t : targets) scores.push_back(t.score());
    // Compares order as well as values: the banner comes before its button, which the checks on
    // targets[0] rely on.
    EXPECT_EQ(scores, c.scores);
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(targets[0].action(), kCustomClose);
    EXPECT_EQ(targets[0].reason(), "notification-subrole-explicit-action");
    // The snapshot is role, subrole and description in lower case, joined by spaces.
    EXPECT_EQ(targets[0].snapshot(), "axgroup axnotificationcenteralert mail, lunch, see you at noon");
  }
}

// Neither button names a notification itself; the context comes from the description of the group
// around them. Both have the same size and action, so the label is what separates them.
TEST(TreeScan, CloseButtonIsAcceptedAndReplyButtonIsNot) {
  json group = {
      {"id", "g"},
      {"role", "AXGroup"},
      {"description", "Notification"},
      {"children", {closeButton("close", 1500, 52), closeButton("reply", 1470, 52, "Reply", "decoy")}}};
  SimCenter sim(WindowsScenario({{{"id", "w"}, {"role", "AXWindow"}, {"children", {group}}}}));
  HMElementRef root = sim.root();
  const HMTargetList targets = HMCurrentTargets(root.get());
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].score(), 92);
  EXPECT_EQ(targets[0].action(), "AXPress");
  EXPECT_EQ(targets[0].reason(),
            "notification-context,close-words,pressable-button,small-frame,press-fallback");
  EXPECT_EQ(targets[0].snapshot(), "axbutton button close");
  // The key is the action, then x, y, width and height, then the snapshot.
  EXPECT_EQ(HMDeduplicationKeyForTarget(targets[0]), "AXPress|1500|52|16|16|axbutton button close");
}

// The menu item has a close word, a small frame and two actions, so its role is what rules it out.
// The window's description supplies the notification context.
TEST(TreeScan, MenuItemsAreNeverCandidatesButTheirChildrenAreWalked) {
  json menuItem = {{"id", "m"},
                   {"role", "AXMenuItem"},
                   {"description", "Close"},
                   {"frame", {0, 0, 20, 20}},
                   {"actions", {{"AXPress", "decoy"}, {"AXClose", "decoy"}}},
                   {"children", {closeButton("inner", 4, 4)}}};
  SimCenter sim(WindowsScenario(
      {{{"id", "w"}, {"role", "AXWindow"}, {"description", "notification"}, {"children", {menuItem}}}}));
  HMElementRef root = sim.root();
  const HMTargetList targets = HMCurrentTargets(root.get());
  ASSERT_EQ(targets.size(), 1u);
  // A count of one would also fit the menu item; the button role in the snapshot proves that the
  // inner button was found.
  EXPECT_EQ(targets[0].snapshot(), "axbutton button close");
}

// The window and the button count as visits too: 1300 fillers give 1302. With 1450 fillers the
// button would be visit 1452, so the walk ends before reaching it.
TEST(TreeScan, WalkStopsAfter1400Visits) {
  struct Case {
    const char* name;
    int fillers;
    size_t targets;
    std::string line;
  };
  const Case kCases[] = {
      {"close button beyond the limit", 1450, 0, "scan root=window-0 visited=1400 candidates=0"},
      {"close button within the limit", 1300, 1, "scan root=window-0 visited=1302 candidates=1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    json children = json::array();
    for (int i = 0; i < c.fillers; ++i)
      children.push_back({{"id", "t" + std::to_string(i)}, {"role", "AXStaticText"}});
    // Added after the fillers so that their number decides whether the walk gets this far.
    children.push_back(closeButton("last", 10, 10));
    SimCenter sim(WindowsScenario(
        {{{"id", "w"}, {"role", "AXWindow"}, {"description", "notification"}, {"children", children}}}));
    HMElementRef root = sim.root();
    EXPECT_EQ(HMCurrentTargets(root.get()).size(), c.targets);
    EXPECT_EQ(lastLogLine("scan root="), c.line);
  }
}

// Two kinds of repetition: "c" is one element reached through both children and rows, while "c2"
// is a separate element in another window with the same action, frame and texts.
TEST(TreeScan, SameElementTwiceIsVisitedOnceAndEqualTargetsListedOnce) {
  json group = {{"id", "g"},
                {"role", "AXGroup"},
                {"description", "notification"},
                {"children", {closeButton("c", 10, 10)}},
                {"rows", {"c"}}};
  json twin = {{"id", "g2"},
               {"role", "AXGroup"},
               {"description", "notification"},
               {"children", {closeButton("c2", 10, 10)}}};
  SimCenter sim(WindowsScenario({{{"id", "w"}, {"role", "AXWindow"}, {"children", {group}}},
                                 {{"id", "w2"}, {"role", "AXWindow"}, {"children", {twin}}}}));
  HMElementRef root = sim.root();
  // Both buttons have the key "AXPress|10|10|16|16|axbutton button close", so the two windows
  // together yield one target.
  EXPECT_EQ(HMCurrentTargets(root.get()).size(), 1u);
  // The first window: its group is listed and rowed, and visited once.
  EXPECT_EQ(lastLogLine("scan root=window-0 "), "scan root=window-0 visited=3 candidates=1");
}

TEST(TreeScan, NoWindowsGivesNoTargets) {
  SimCenter sim(WindowsScenario(json::array()));
  HMElementRef root = sim.root();
  // Makes sure the empty lists below come from a center without windows, not from a missing root.
  ASSERT_TRUE(root);
  EXPECT_TRUE(HMNotificationWindows(root.get()).empty());
  EXPECT_TRUE(HMCurrentTargets(root.get()).empty());
}

}  // namespace
