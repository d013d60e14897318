// A run against the simulated Notification Center, cancelled while its
// presses are slow: it presses nothing more and says what it confirmed.
#include <gtest/gtest.h>

#include "engine/Cancellation.h"
#include "engine/DismissRun.h"
#include "tests/engine/EngineSim.h"

namespace {

using enginetest::json;
using enginetest::SimCenter;

TEST(CancelledRun, StopsPressingAndReportsFailedWithWhatWasConfirmed) {
  constexpr int64_t kDelivered = 12;
  json scenario = {
      {"profile", "tahoe"},
      {"latency", {{"action", 0.5}, {"removal", 0.0}}},
      {"notifications", json::array({{{"app", "Mail"}, {"title", "Digest"}, {"count", kDelivered}}})}};
  SimCenter sim(scenario);
  // Cancel once the first four presses have finished: the first batch holds
  // all twelve, so most of it is still to come.
  HMSetProgressHandler([](int64_t left) {
    if (left <= kDelivered - 4) HMCancelDismissRuns();
  });
  const HMDismissResult result = HMDismissNotificationsNow();
  HMClearProgressHandler();
  HMResetDismissCancellation();

  // Nothing of the cut batch was verified: nothing is claimed.
  EXPECT_EQ(result, (HMDismissResult{HMDismissStatusFailed, 0, kDelivered}));
  const json state = sim.state();
  const int64_t dismissed = state["journal"]["dismissed"].get<int64_t>();
  // Four finished, at most one more started on each of the four workers.
  EXPECT_GE(dismissed, 4);
  EXPECT_LE(dismissed, 8);
  EXPECT_EQ(state["calls"]["performAction"].get<int64_t>(), dismissed);
  EXPECT_EQ(state["notifications"]["remaining"].get<int64_t>(), kDelivered - dismissed);
}

}  // namespace
