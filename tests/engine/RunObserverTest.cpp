// The run's observer against the simulated Notification Center: a pressed
// element that leaves is announced as itself.
#include <gtest/gtest.h>

#include "ax/AXHelpers.h"
#include "engine/RunObserver.h"
#include "engine/TargetScan.h"
#include "tests/engine/EngineSim.h"

namespace {

using enginetest::json;
using enginetest::SimCenter;

TEST(RunObserver, PressedAlertsAreAnnouncedRemovedUntilTheNextMark) {
  SimCenter sim({{"profile", "tahoe"},
                 {"latency", {{"removal", 0.05}}},
                 {"notifications", json::array({{{"app", "Mail"}, {"title", "T"}, {"count", 3}}})}});
  HMElementRef root = sim.root();
  ASSERT_TRUE(root);
  const HMTargetList targets = HMCurrentTargets(root.get());
  // The test indexes three targets and later needs one that was never pressed, so any other number
  // has to stop it here.
  ASSERT_EQ(targets.size(), 3u);
  HMRunObserver observer(HMElementProcessIdentifier(root.get()));
  ASSERT_TRUE(observer.watching());
  // The mark comes before the presses, since only removals after it are counted. An element can
  // leave some time after its press returns, so the count is awaited below instead of read once.
  observer.mark();
  const std::vector<AXUIElementRef> pressed = {targets[0].element(), targets[1].element()};
  for (AXUIElementRef element : pressed) {
    const auto& target = targets[element == targets[0].element() ? 0 : 1];
    ASSERT_EQ(AXUIElementPerformAction(element, target.action()), kAXErrorSuccess);
  }
  EXPECT_TRUE(hmtest::WaitFor([&] { return observer.removedSinceMark(pressed) == 2; }, 5));
  // The third alert was not pressed and a null element matches nothing, so neither may borrow the
  // removals counted for the other two.
  EXPECT_EQ(observer.removedSinceMark({targets[2].element()}), 0u);
  EXPECT_EQ(observer.removedSinceMark({nullptr}), 0u);
  observer.mark();
  EXPECT_EQ(observer.removedSinceMark(pressed), 0u);
}

}  // namespace
