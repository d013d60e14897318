// The candidate rules over facts, without a tree.
#include <gtest/gtest.h>

#include "engine/TargetScan.h"

namespace {

// The action string spans three lines, and its shown name is just the text after "Name:". Rows
// that expect this action compare the whole string, so a target has to keep the full form and not
// shorten it to "Close".
const std::string kCustomClose = "Name:Close\nTarget:0x0\nSelector:(null)";

CGRect rect(double x, double y, double w, double h) { return CGRect{{x, y}, {w, h}}; }

// Labels and app name keep their defaults here, so a case built with this helper alone counts as
// unlabelled. Pass CGRectNull for an element without a frame.
HMElementFacts facts(std::vector<std::string> actions, std::string role, std::string subrole, CGRect frame) {
  HMElementFacts f;
  // The parameters are moved from here on, so the structural text below must be built from f.role
  // and f.subrole. Reading the parameters again would give unspecified contents.
  f.actionNames = std::move(actions);
  f.role = std::move(role);
  f.subrole = std::move(subrole);
  // As the scan joins it: the non-empty texts, lower case, one blank apart.
  f.structuralContext = HMCompactSnapshot(HMLowercase(f.role + " " + f.subrole));
  f.frame = frame;
  return f;
}

// The same with the element's own labels (title, description, value) and its notification's app.
HMElementFacts labelled(HMElementFacts f, std::vector<std::string> labels, std::string app = "") {
  // Labels are set apart from the structural context, which is not rebuilt. A label therefore
  // reaches the rules through this field, and the own text has to repeat it by hand in each case.
  f.labels = std::move(labels);
  f.appName = std::move(app);
  return f;
}

TEST(CandidateScoring, Table) {
  // For rows with candidate false, the score, action and reason are placeholders: the loop leaves
  // before it compares them.
  struct Case {
    const char* name;
    HMElementFacts facts;
    std::string context;
    std::string ownText;
    bool candidate;
    int64_t score;
    std::string action;
    std::string reason;
  };
  // The sums follow from a few weights: explicit action 120, close words 30, pressable button 14,
  // small frame 8, negative words -100. The close button's 92 leaves 40 for notification context
  // and press fallback together. So the plain small button gets 40 + 14 + 8 = 62, its
  // unlabeled-small-button reason adding no points, and the reply button gets 62 - 100 = -38. The
  // banner rule gives a flat 220 with a single reason. A side of 60 still counts as small, 60.5
  // does not.
  const Case kCases[] = {
      {"banner subrole with custom close",
       facts({"AXPress", kCustomClose}, "AXGroup", "AXNotificationCenterAlert", rect(0, 0, 120, 80)),
       "axwindow", "axgroup mail, lunch", true, 220, kCustomClose, "notification-subrole-explicit-action"},
      {"banner rule comes before the menu rule",
       facts({kCustomClose}, "AXMenuItem", "AXNotificationCenterAlert", rect(0, 0, 300, 80)), "",
       "axmenuitem", true, 220, kCustomClose, "notification-subrole-explicit-action"},
      {"close button 92", labelled(facts({"AXPress"}, "AXButton", "", rect(1500, 52, 16, 16)), {"Close"}),
       "axwindow notification axgroup axbutton button close", "axbutton button close", true, 92, "AXPress",
       "notification-context,close-words,pressable-button,small-frame,press-fallback"},
      {"reply button -38 is no candidate",
       labelled(facts({"AXPress"}, "AXButton", "", rect(1500, 52, 16, 16)), {"Reply"}),
       "axwindow notification axgroup axbutton button reply", "axbutton button reply", false, 0, "", ""},
      {"explicit action outside notifications 120 + 30 + 8",
       labelled(facts({"AXClose"}, "AXImage", "", rect(0, 0, 10, 10)), {"close"}), "axwindow", "aximage close",
       true, 158,
       "AXClose", "explicit-action,close-words,small-frame"},
      {"menu item never a candidate", facts({"AXPress", "AXClose"}, "AXMenuItem", "", rect(0, 0, 10, 10)),
       "notification", "axmenuitem close", false, 0, "", ""},
      {"menu in subrole", facts({"AXClose"}, "AXButton", "AXMenuButton", rect(0, 0, 10, 10)), "notification",
       "axbutton close", false, 0, "", ""},
      {"menu item in structural text",
       [] {
         // Neither role nor subrole mentions a menu here, so the structural text set on the next
         // line is the one thing that can reject this element. It has to be replaced after facts()
         // has run, since facts() would write plain "axbutton".
         auto f = facts({"AXClose"}, "AXButton", "", rect(0, 0, 10, 10));
         f.structuralContext = "axbutton menu item";
         return f;
       }(),
       "notification", "axbutton close", false, 0, "", ""},
      {"no press and no dismiss action", facts({"AXShowMenu"}, "AXButton", "", rect(0, 0, 10, 10)),
       "notification close", "axbutton button close", false, 0, "", ""},
      {"press fallback on a small plain button", facts({"AXPress"}, "AXButton", "", rect(0, 0, 60, 60)),
       "notification", "axbutton", true, 62, "AXPress",
       "notification-context,pressable-button,small-frame,press-fallback,unlabeled-small-button"},
      // A labelled button names what it does ("Yes" answers the sender).
      {"no press fallback on a small labelled button",
       labelled(facts({"AXPress"}, "AXButton", "", rect(0, 0, 38, 34)), {"Yes"}),
       "notification", "axbutton push button yes", false, 0, "", ""},
      {"a label that only holds close words is no close control",
       labelled(facts({"AXPress"}, "AXButton", "", rect(0, 0, 44, 34)), {"Close the windows"}),
       "notification", "axbutton push button close the windows", false, 0, "", ""},
      {"60.5 wide is not small", facts({"AXPress"}, "AXButton", "", rect(0, 0, 60.5, 60)), "notification",
       "axbutton", false, 0, "", ""},
      {"frameless is not small", facts({"AXPress"}, "AXButton", "", CGRectNull), "notification", "axbutton",
       false, 0, "", ""},
      {"press fallback needs notification context", facts({"AXPress"}, "AXButton", "", rect(0, 0, 16, 16)),
       "axwindow", "axbutton button close", false, 0, "", ""},
      {"close words of the ancestors make no close control",
       facts({"AXPress"}, "AXGroup", "", rect(0, 0, 300, 80)), "notification clear all axgroup", "axgroup",
       false, 0, "", ""},
      {"a banner whose own text speaks of closing is pressed only through its control",
       labelled(facts({"AXPress"}, "AXGroup", "", rect(0, 0, 300, 80)), {"Your order has closed"}),
       "notification axgroup your order has closed", "axgroup your order has closed", true, 70, "AXPress",
       "notification-context,close-words,press-fallback"},
      {"an unlabeled close-button subrole", facts({"AXPress"}, "AXButton", "AXCloseButton", rect(0, 0, 90, 30)),
       "notification", "axbutton axclosebutton", true, 84, "AXPress",
       "notification-context,close-words,pressable-button,press-fallback"},
      {"a close-button subrole whatever its label says",
       labelled(facts({"AXPress"}, "AXButton", "AXCloseButton", rect(0, 0, 24, 24)), {"Benachrichtigung schließen"}),
       "notification", "axbutton axclosebutton benachrichtigung schließen", true, 92, "AXPress",
       "notification-context,close-words,pressable-button,small-frame,press-fallback"},
      {"the system's close after the app's own actions",
       facts({"AXPress", "Name:Close Issue\nTarget:0x0\nSelector:(null)",
              "Name:Clear History\nTarget:0x0\nSelector:(null)", kCustomClose},
             "AXGroup", "AXNotificationCenterAlert", rect(0, 0, 344, 72)),
       "axwindow", "axgroup github, issue 12", true, 220, kCustomClose, "notification-subrole-explicit-action"},
      {"a notification with only the app's own close-worded actions",
       facts({"AXPress", "Name:Close Issue\nTarget:0x0\nSelector:(null)", "Name:Dismiss Timer"}, "AXGroup",
             "AXNotificationCenterAlert", rect(0, 0, 344, 72)),
       "axwindow", "axgroup github, issue 12", false, 0, "", ""},
      {"a group control named with its app",
       labelled(facts({"AXPress"}, "AXButton", "", rect(0, 0, 20, 20)), {"Clear all Mail notifications"}, "Mail"),
       "notification", "axbutton clear all mail notifications", true, 92, "AXPress",
       "notification-context,close-words,pressable-button,small-frame,press-fallback"},
      {"a group control named with another app",
       labelled(facts({"AXPress"}, "AXButton", "", rect(0, 0, 20, 20)), {"Clear all Mail notifications"}, "Notes"),
       "notification", "axbutton clear all mail notifications", false, 0, "", ""},
      {"empty own text falls back to context", facts({"AXClose"}, "", "", CGRectNull), "axwindow axgroup", "",
       true, 120, "AXClose", "explicit-action"},
  };
  // The trace adds the case name to a failure message, as all rows share the same assertion lines.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The element is null because the verdict comes from the facts and the two texts; a rule that
    // queried the live element would have nothing to ask here.
    auto target = HMCandidateFromFacts(nullptr, c.facts, c.context, c.ownText);
    // A mismatch ends the whole test, so later rows do not run. That also protects the
    // dereferences below from an empty optional.
    ASSERT_EQ(target.has_value(), c.candidate);
    if (!target) continue;
    EXPECT_EQ(target->score(), c.score);
    EXPECT_EQ(target->action(), c.action);
    // The reasons are compared as one string, so their order is fixed as well as their presence.
    // Reordering the scoring steps breaks these rows even when the sums stay the same.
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
    std::vector<std::string> labels;
    int64_t score;
    bool accepted;
  };
  // Both rows offer an explicit action worth 120 and lose 100 to "reply". The first gets 30 back
  // for close words; the second has no close words and gets just 14 + 8. The 42 documents the sum
  // and is not compared, because a rejected candidate returns no target.
  const Case kCases[] = {
      {"120 + 30 - 100 = 50", {"AXDismiss"}, "AXGroup", CGRectNull, "axgroup close reply", {"Close", "Reply"}, 50, true},
      {"120 + 14 + 8 - 100 = 42",
       {"AXPress", "Name:Clear"},
       "AXButton",
       rect(0, 0, 10, 10),
       "axbutton reply",
       {"Reply"},
       42,
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The context is a bare window, so no points for notification context blur the sums.
    auto target = HMCandidateFromFacts(nullptr, labelled(facts(c.actions, c.role, "", c.frame), c.labels),
                                       "axwindow", c.ownText);
    EXPECT_EQ(target.has_value(), c.accepted);
    // EXPECT_EQ above lets the test go on after a mismatch, so the optional must be checked before
    // it is read.
    if (target) {
      EXPECT_EQ(target->score(), c.score);
    }
  }
}

TEST(CandidateScoring, PruneOnlyConfidentCompactTargets) {
  struct Case {
    const char* name;
    int64_t score;
    CGRect frame;
    bool prune;
  };
  // Pruning needs a score of at least 150 and a frame that is either missing or compact. A height
  // of 80 passes and 81 fails; for the width the rows show just that 120 passes and 300 does not.
  // The 149 row is tiny, so its score alone keeps its descendants in the scan.
  const Case kCases[] = {
      {"banner 120x80", 220, rect(0, 0, 120, 80), true},
      {"banner 300 wide", 220, rect(0, 0, 300, 80), false},
      {"banner 81 high", 220, rect(0, 0, 120, 81), false},
      {"frameless", 150, CGRectNull, true},
      {"149 compact", 149, rect(0, 0, 16, 16), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The target is built directly, which allows scores such as 149 and 150 that fall right at the
    // line without finding facts that add up to them.
    HMDismissTarget target(nullptr, "AXPress", c.frame, c.score, "", "");
    EXPECT_EQ(HMShouldPruneDescendantsAfterCandidate(target), c.prune);
  }
}

TEST(CandidateScoring, SnapshotCutTo180UTF16Units) {
  // The text is 15 + 300 = 315 characters, so the cut leaves 165 of the x's. It is plain ASCII,
  // where bytes and UTF-16 units coincide, which is why substr can state the expected result.
  const std::string longText = "axbutton close " + std::string(300, 'x');
  auto f = facts({"AXClose"}, "AXButton", "", rect(0, 0, 10, 10));
  auto target = HMCandidateFromFacts(nullptr, f, "notification", longText);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->snapshot(), longText.substr(0, 180));
  // The context is not empty here, so falling back to it would show up as "axwindow" in the
  // snapshot.
  auto banner = HMCandidateFromFacts(
      nullptr, facts({kCustomClose}, "AXGroup", "AXNotificationCenterAlert", CGRectNull), "axwindow", "");
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->snapshot(), "");  // the banner rule keeps an empty own text
}

TEST(DeduplicationKey, RoundsHalfAwayFromZeroAndKeepsNegativeZero) {
  struct Case {
    const char* name;
    CGRect frame;
    const char* key;
  };
  // The key is the action, the four rounded frame numbers and the text, joined by bars. 1210.5
  // becomes 1211, where rounding half to even would give 1210, and -0.3 keeps its sign as "-0".
  // Without a frame the four numbers and their bars drop out.
  const Case kCases[] = {
      {"example", rect(1210.5, 40.49, 16, 16), "AXPress|1211|40|16|16|axbutton close"},
      {"negative half", rect(-1440.5, 25.5, 360, 80), "AXPress|-1441|26|360|80|axbutton close"},
      {"negative zero", rect(-0.3, 0.3, 16.4999, 15.5), "AXPress|-0|0|16|16|axbutton close"},
      {"frameless", CGRectNull, "AXPress|axbutton close"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The score 92 and the last argument "x" do not appear in any expected key, so targets
    // differing just in those share one.
    HMDismissTarget target(nullptr, "AXPress", c.frame, 92, "axbutton close", "x");
    EXPECT_EQ(HMDeduplicationKeyForTarget(target), c.key);
  }
}

TEST(CandidateScoring, MillisecondsRoundHalfAwayFromZero) {
  struct Case {
    double seconds;
    int64_t milliseconds;
  };
  // 0.0125 s is 12.5 ms and must give 13, and 0.0005 s must give 1; rounding half to even would
  // give 12 and 0. The negative case tells rounding away from zero from rounding half up, which
  // would turn -0.5 into 0.
  const Case kCases[] = {{0.0125, 13}, {0.0124, 12},  {0.01249, 12}, {0.0, 0},
                         {0.0005, 1},  {1.9995, 2000}, {-0.0005, -1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(HMMilliseconds(c.seconds), c.milliseconds);
  }
}

TEST(DismissTarget, KeepsItsOwnValues) {
  // The constructor takes a null element, an empty action and a negative score as they are. The
  // acceptance line is applied in HMCandidateFromFacts, not by this type.
  HMDismissTarget target(nullptr, "", CGRectNull, -5, "", "");
  EXPECT_EQ(target.element(), nullptr);
  EXPECT_EQ(target.action(), "");
  EXPECT_TRUE(CGRectIsNull(target.frame()));
  EXPECT_EQ(target.score(), -5);
}

}  // namespace
