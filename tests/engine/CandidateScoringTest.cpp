// The candidate rules over facts, without a tree.
#include <gtest/gtest.h>

#include "engine/TargetScan.h"

namespace {

// Feeds hand-made element facts to the scoring rules and checks which elements become dismiss
// targets, and with what score, action and reason. The facts helper builds what a tree scan would
// gather, so the element itself is null throughout. HMCandidateFromFacts yields either a target or
// nothing; the later tests also build HMDismissTarget directly to check pruning, the deduplication
// key and plain storage on their own. Scores are sums of fixed weights, so one changed weight
// shows up in several rows.
const std::string kCustomClose = "Name:Close\nTarget:0x0\nSelector:(null)";

CGRect rect(double x, double y, double w, double h) { return CGRect{{x, y}, {w, h}}; }

// The strings are moved into the fields first and the structural text is joined from the fields,
// because the parameters are already moved from by then. An empty subrole leaves a trailing blank
// in the joined text, which the compaction has to drop.
HMElementFacts facts(std::vector<std::string> actions, std::string role, std::string subrole, CGRect frame) {
  HMElementFacts f;
  f.actionNames = std::move(actions);
  f.role = std::move(role);
  f.subrole = std::move(subrole);
  // As the scan joins it: the non-empty texts, lower case, one blank apart.
  f.structuralContext = HMCompactSnapshot(HMLowercase(f.role + " " + f.subrole));
  f.frame = frame;
  return f;
}

// Together the rows fix the weights: explicit action 120, notification context 40, close words 30,
// pressable button 14, small frame 8, negative words -100, and the press fallback adds nothing.
// The close button gives 40 + 30 + 14 + 8 = 92, the reply button 40 + 14 + 8 - 100 = -38. The
// notification subrole with a custom close gives a flat 220 in both of its rows.
TEST(CandidateScoring, Table) {
  struct Case {
    const char* name;
    HMElementFacts facts;
    std::string context;
    std::string ownText;
    bool candidate;
    // Compared only when candidate is true. Rejected rows leave score, action and reason at 0 and
    // empty, so the -38 of the reply button appears in its name alone.
    int64_t score;
    std::string action;
    std::string reason;
  };
  const Case kCases[] = {
      {"banner subrole with custom close",
       facts({"AXPress", kCustomClose}, "AXGroup", "AXNotificationCenterAlert", rect(0, 0, 120, 80)),
       "axwindow", "axgroup mail, lunch", true, 220, kCustomClose, "notification-subrole-explicit-action"},
      {"banner rule comes before the menu rule",
       facts({kCustomClose}, "AXMenuItem", "AXNotificationCenterAlert", rect(0, 0, 300, 80)), "",
       "axmenuitem", true, 220, kCustomClose, "notification-subrole-explicit-action"},
      {"close button 92", facts({"AXPress"}, "AXButton", "", rect(1500, 52, 16, 16)),
       "axwindow notification axgroup axbutton button close", "axbutton button close", true, 92, "AXPress",
       "notification-context,close-words,pressable-button,small-frame,press-fallback"},
      {"reply button -38 is no candidate", facts({"AXPress"}, "AXButton", "", rect(1500, 52, 16, 16)),
       "axwindow notification axgroup axbutton button reply", "axbutton button reply", false, 0, "", ""},
      {"explicit action outside notifications 120 + 30 + 8",
       facts({"AXClose"}, "AXImage", "", rect(0, 0, 10, 10)), "axwindow", "aximage close", true, 158,
       "AXClose", "explicit-action,close-words,small-frame"},
      {"menu item never a candidate", facts({"AXPress", "AXClose"}, "AXMenuItem", "", rect(0, 0, 10, 10)),
       "notification", "axmenuitem close", false, 0, "", ""},
      {"menu in subrole", facts({"AXClose"}, "AXButton", "AXMenuButton", rect(0, 0, 10, 10)), "notification",
       "axbutton close", false, 0, "", ""},
      {"menu item in structural text",
       [] {
         // The helper would derive just "axbutton" from this role. Overwriting the joined text
         // afterwards keeps role and subrole free of "menu", so the rejection can only come from
         // the structural text.
         auto f = facts({"AXClose"}, "AXButton", "", rect(0, 0, 10, 10));
         f.structuralContext = "axbutton menu item";
         return f;
       }(),
       "notification", "axbutton close", false, 0, "", ""},
      {"no press and no dismiss action", facts({"AXShowMenu"}, "AXButton", "", rect(0, 0, 10, 10)),
       "notification close", "axbutton button close", false, 0, "", ""},
      {"press fallback on a small plain button", facts({"AXPress"}, "AXButton", "", rect(0, 0, 60, 60)),
       "notification", "axbutton", true, 62, "AXPress",
       "notification-context,pressable-button,small-frame,press-fallback"},
      // A labelled button names what it does ("Yes" answers the sender).
      {"no press fallback on a small labelled button", facts({"AXPress"}, "AXButton", "", rect(0, 0, 38, 34)),
       "notification", "axbutton push button yes", false, 0, "", ""},
      {"a labelled button with close words still falls back",
       facts({"AXPress"}, "AXButton", "", rect(0, 0, 44, 34)), "notification",
       "axbutton push button closes the notification.", true, 92, "AXPress",
       "notification-context,close-words,pressable-button,small-frame,press-fallback"},
      {"60.5 wide is not small", facts({"AXPress"}, "AXButton", "", rect(0, 0, 60.5, 60)), "notification",
       "axbutton", false, 0, "", ""},
      {"frameless is not small", facts({"AXPress"}, "AXButton", "", CGRectNull), "notification", "axbutton",
       false, 0, "", ""},
      {"press fallback needs notification context", facts({"AXPress"}, "AXButton", "", rect(0, 0, 16, 16)),
       "axwindow", "axbutton button close", false, 0, "", ""},
      {"dismiss word in context counts as close words",
       facts({"AXPress"}, "AXGroup", "", rect(0, 0, 300, 80)), "notification clear all axgroup", "axgroup",
       true, 70, "AXPress", "notification-context,close-words,press-fallback"},
      {"empty own text falls back to context", facts({"AXClose"}, "", "", CGRectNull), "axwindow axgroup", "",
       true, 120, "AXClose", "explicit-action"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto target = HMCandidateFromFacts(nullptr, c.facts, c.context, c.ownText);
    // A mismatch ends the whole test, later rows included, because the lines below dereference the
    // target and must not run on an empty one.
    ASSERT_EQ(target.has_value(), c.candidate);
    if (!target) continue;
    EXPECT_EQ(target->score(), c.score);
    EXPECT_EQ(target->action(), c.action);
    EXPECT_EQ(target->reason(), c.reason);
  }
}

// With these weights an accepted score is 48 or more unless an explicit
// action meets negative words (20 + the rest), so the line at 45 shows
// between 42 and 50.
TEST(CandidateScoring, AcceptanceLine) {
  struct Case {
    const char* name;
    std::vector<std::string> actions;
    std::string role;
    CGRect frame;
    std::string ownText;
    // For the rejected row this only records the sum, since there is no target to read it from.
    int64_t score;
    bool accepted;
  };
  const Case kCases[] = {
      {"120 + 30 - 100 = 50", {"AXDismiss"}, "AXGroup", CGRectNull, "axgroup close reply", 50, true},
      {"120 + 14 + 8 - 100 = 42",
       {"AXPress", "Name:Clear"},
       "AXButton",
       rect(0, 0, 10, 10),
       "axbutton reply",
       42,
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The context holds no notification word on purpose: its 40 points would lift the sums to 90
    // and 82, far from the line this test is about.
    auto target = HMCandidateFromFacts(nullptr, facts(c.actions, c.role, "", c.frame), "axwindow", c.ownText);
    EXPECT_EQ(target.has_value(), c.accepted);
    if (target) {
      EXPECT_EQ(target->score(), c.score);
    }
  }
}

// Pruning needs both a score of at least 150 and a compact frame. A height of 80 still passes and
// 81 does not; the width limit lies somewhere from 120 to below 300. A missing frame counts as
// compact here, although it does not count as small in the scoring.
TEST(CandidateScoring, PruneOnlyConfidentCompactTargets) {
  struct Case {
    const char* name;
    int64_t score;
    CGRect frame;
    bool prune;
  };
  const Case kCases[] = {
      {"banner 120x80", 220, rect(0, 0, 120, 80), true},
      {"banner 300 wide", 220, rect(0, 0, 300, 80), false},
      {"banner 81 high", 220, rect(0, 0, 120, 81), false},
      {"frameless", 150, CGRectNull, true},
      {"149 compact", 149, rect(0, 0, 16, 16), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HMDismissTarget target(nullptr, "AXPress", c.frame, c.score, "", "");
    EXPECT_EQ(HMShouldPruneDescendantsAfterCandidate(target), c.prune);
  }
}

TEST(CandidateScoring, SnapshotCutTo180UTF16Units) {
  // The prefix is 15 characters, so the expected cut keeps it and 165 of the 300 x's. All of it is
  // ASCII, which makes 180 bytes the same as 180 UTF-16 units.
  const std::string longText = "axbutton close " + std::string(300, 'x');
  auto f = facts({"AXClose"}, "AXButton", "", rect(0, 0, 10, 10));
  auto target = HMCandidateFromFacts(nullptr, f, "notification", longText);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->snapshot(), longText.substr(0, 180));
  // The context is not empty, so a fallback to it would show as "axwindow" in the snapshot.
  auto banner = HMCandidateFromFacts(
      nullptr, facts({kCustomClose}, "AXGroup", "AXNotificationCenterAlert", CGRectNull), "axwindow", "");
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->snapshot(), "");  // the banner rule keeps an empty own text
}

// The halves are chosen to tell rounding modes apart: half to even would turn 1210.5 into 1210,
// and half up would turn -1440.5 into -1440. A small negative such as -0.3 keeps its sign and
// prints as "-0".
TEST(DeduplicationKey, RoundsHalfAwayFromZeroAndKeepsNegativeZero) {
  struct Case {
    const char* name;
    CGRect frame;
    const char* key;
  };
  const Case kCases[] = {
      {"example", rect(1210.5, 40.49, 16, 16), "AXPress|1211|40|16|16|axbutton close"},
      {"negative half", rect(-1440.5, 25.5, 360, 80), "AXPress|-1441|26|360|80|axbutton close"},
      {"negative zero", rect(-0.3, 0.3, 16.4999, 15.5), "AXPress|-0|0|16|16|axbutton close"},
      {"frameless", CGRectNull, "AXPress|axbutton close"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HMDismissTarget target(nullptr, "AXPress", c.frame, 92, "axbutton close", "x");
    // The key is the action, the four rounded frame numbers and the snapshot, joined by bars.
    // Without a frame the numbers are left out altogether, and the reason "x" never enters the
    // key.
    EXPECT_EQ(HMDeduplicationKeyForTarget(target), c.key);
  }
  // 0.0125 s is 12.5 ms, a half that goes up to 13; rounding half to even would give 12.
  EXPECT_EQ(HMMilliseconds(0.0125), 13);
  EXPECT_EQ(HMMilliseconds(0.0124), 12);
}

// The target stores what it is given without checking it: a null element, an empty action and a
// score far below the acceptance line all come back unchanged.
TEST(DismissTarget, KeepsItsOwnValues) {
  HMDismissTarget target(nullptr, "", CGRectNull, -5, "", "");
  EXPECT_EQ(target.element(), nullptr);
  EXPECT_EQ(target.action(), "");
  EXPECT_TRUE(CGRectIsNull(target.frame()));
  EXPECT_EQ(target.score(), -5);
}

}  // namespace
