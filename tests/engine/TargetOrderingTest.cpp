// Progress keys, order, exclusion, removed count and the summary line.
#include <gtest/gtest.h>

#include "engine/TargetOrdering.h"

namespace {

// Builds small dismiss targets by hand, with a null element, and checks how the engine sorts them,
// makes progress keys from them, filters them by key and prints them. The helpers supply frames
// and targets, and reduce a list to its snapshot strings, so that order and content compare as
// plain text. No accessibility tree is needed, because a target here carries its own frame, score
// and text. The tests share no state and can run in any order.
CGRect rect(double x, double y, double w = 16, double h = 16) { return CGRect{{x, y}, {w, h}}; }

// Without a frame argument the target gets CGRectNull, which the sort and the summary treat as no
// frame; rect(0, 0) is a real frame at the origin.
HMDismissTarget target(std::string snapshot, int64_t score = 100, CGRect frame = CGRectNull,
                       std::string action = "AXPress") {
  return HMDismissTarget(nullptr, std::move(action), frame, score, std::move(snapshot), "r");
}

std::vector<std::string> snapshots(const HMTargetList& list) {
  std::vector<std::string> out;
  for (const auto& t : list) out.push_back(t.snapshot());
  return out;
}

TEST(TargetOrdering, SortsByScoreThenTopThenRightToLeftFramelessLast) {
  struct Case {
    const char* name;
    HMTargetList input;
    std::vector<std::string> order;
  };
  // Each row lists its input in the reverse of the expected order, so a sort that left the list
  // alone would fail it. The y values 10.0000001 and 10 must differ too: a comparison with a
  // tolerance would call them equal.
  const Case kCases[] = {
      {"higher score first, signed",
       {target("neg", -5, rect(0, 0)), target("zero", 0, rect(0, 0))},
       {"zero", "neg"}},
      {"smaller y first",
       {target("low", 100, rect(0, 90)), target("high", 100, rect(0, 10))},
       {"high", "low"}},
      {"same y: right first",
       {target("left", 100, rect(10, 10)), target("right", 100, rect(900, 10))},
       {"right", "left"}},
      {"y differs by a fraction",
       {target("b", 100, rect(0, 10.0000001)), target("a", 100, rect(0, 10))},
       {"a", "b"}},
      {"framed before frameless at equal score",
       {target("frameless", 100), target("framed", 100, rect(5, 5))},
       {"framed", "frameless"}},
      {"frameless 101 before framed 100",
       {target("framed", 100, rect(5, 5)), target("frameless", 101)},
       {"frameless", "framed"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(snapshots(HMSortedTargets(c.input)), c.order);
  }
}

TEST(TargetOrdering, ProgressKeyIgnoresFrameAndScore) {
  EXPECT_EQ(HMProgressIdentityKeyForTarget(target("axbutton close", 92, rect(1, 2))),
            "AXPress|axbutton close");
  // An empty snapshot keeps the bar, so the key still has both parts.
  EXPECT_EQ(HMProgressIdentityKeyForTarget(target("", 5)), "AXPress|");
}

TEST(TargetOrdering, ExclusionIsExactAndKeepsOrder) {
  const HMTargetList list = {target("a", 1, rect(0, 0)), target("B", 2), target("c", 3)};
  EXPECT_EQ(snapshots(HMTargetsExcludingKeys(list, {})), (std::vector<std::string>{"a", "B", "c"}));
  // A moved, re-scored target is still left out; letter case matters here.
  const HMTargetList moved = {target("a", 50, rect(300, 300)), target("B", 2), target("c", 3)};
  // AXPress|a takes out the first target, while AXPress|b finds no match for B.
  EXPECT_EQ(snapshots(HMTargetsExcludingKeys(moved, {"AXPress|a", "AXPress|b"})),
            (std::vector<std::string>{"B", "c"}));
}

TEST(TargetOrdering, SummaryShowsAtMostSixEntries) {
  HMTargetList nine;
  for (int i = 0; i < 9; ++i) nine.push_back(target("t" + std::to_string(i), 10, rect(i, 0)));
  const std::string summary = HMTopCandidateSummary(nine);
  // Entries are numbered from 0, so the sixth is #5, and #6 must be missing although nine targets
  // went in.
  EXPECT_NE(summary.find("#5 "), std::string::npos);
  EXPECT_EQ(summary.find("#6 "), std::string::npos);
  EXPECT_EQ(HMTopCandidateSummary({}), "");

  const HMTargetList two = {
      HMDismissTarget(nullptr, "AXPress", rect(1500, 52), 92, "axbutton button close",
                      "notification-context,close-words,pressable-button,small-frame,press-fallback"),
      target("frameless", 3)};
  EXPECT_EQ(HMTopCandidateSummary(two),
            "#0 score=92 action=AXPress reason=notification-context,close-words,pressable-button,small-frame,"
            "press-fallback frame=(1500.0,52.0,16.0,16.0) snapshot=axbutton button close | #1 score=3 "
            "action=AXPress reason=r frame=null snapshot=frameless");
}

}  // namespace
