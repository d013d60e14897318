// A cancelled run: nothing more is pressed, and the outcome is "failed" with
// what had been confirmed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/Cancellation.h"
#include "engine/DismissBatch.h"
#include "engine/DismissRun.h"
#include "tests/support/TestSupport.h"

namespace {

class Cancellation : public ::testing::Test {
 protected:
  void TearDown() override { HMResetDismissCancellation(); }
  hmtest::ScratchEnv env;
};

HMNotificationScan targets(const std::vector<std::string>& names) {
  HMNotificationScan scan;
  for (const auto& name : names) {
    scan.targets.emplace_back(nullptr, "AXPress", CGRectNull, 100, name, "model");
    scan.notifications.push_back(
        {HMElementRef(), HMProgressIdentityKeyForTarget(scan.targets.back()), true, ""});
  }
  return scan;
}

// A modelled Notification Center whose batches each take away the first
// eligible target; the cancel arrives during batch cancelInBatch (1-based).
struct SlowCenter {
  std::vector<std::string> present;
  int cancelInBatch = 0;
  int batches = 0;
  int scansAfterCancel = 0;

  HMPassOperations operations() {
    HMPassOperations ops;
    ops.scan = [this] {
      if (HMDismissRunsCancelled()) ++scansAfterCancel;
      return targets(present);
    };
    ops.batch = [this](const HMTargetList& eligible, HMKeySet&) {
      ++batches;
      std::erase(present, eligible.front().snapshot());
      if (batches == cancelInBatch) HMCancelDismissRuns();
      return HMTargetList{eligible.front()};
    };
    ops.waitForProgress = [this](const HMNotificationScan& before, const HMTargetList&) {
      return HMDismissRunsCancelled() ? before : targets(present);
    };
    ops.maxAlertsPerApp = [](const HMNotificationScan& first) {
      return static_cast<int64_t>(first.targets.size());
    };
    ops.removedCount = HMConfirmedDismissedCount;
    return ops;
  }
};

TEST_F(Cancellation, PassStopsAtOnceWithWhatWasConfirmed) {
  struct Case {
    const char* name;
    int cancelInBatch;  // 0: cancelled before the run
    HMDismissResult expected;
    int batches;
  };
  const Case kCases[] = {
      {"before the first batch", 0, {HMDismissStatusFailed, 0, 5}, 0},
      {"during the first batch", 1, {HMDismissStatusFailed, 0, 5}, 1},
      {"during the third batch", 3, {HMDismissStatusFailed, 2, 3}, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HMResetDismissCancellation();
    SlowCenter nc;
    nc.present = {"a", "b", "c", "d", "e"};
    nc.cancelInBatch = c.cancelInBatch;
    if (c.cancelInBatch == 0) HMCancelDismissRuns();
    EXPECT_EQ(HMRunDismissPass(nc.operations(), nullptr), c.expected);
    EXPECT_EQ(nc.batches, c.batches);
    // The first scan may run before the request is seen; none after it.
    EXPECT_EQ(nc.scansAfterCancel, c.cancelInBatch == 0 ? 1 : 0);
  }
}

TEST_F(Cancellation, PoolPressesNothingMoreAndNoSkippedSlotPassesForSuccess) {
  constexpr size_t kPrepared = 12;
  std::atomic<int> performed{0};
  std::atomic<bool> requestMade{false};
  std::atomic<int> startedAfterRequest{0};
  std::vector<int32_t> codes(kPrepared, 0);
  std::vector<double> durations(kPrepared, 0);
  HMRunActionPool(
      kPrepared,
      [&](size_t) {
        if (requestMade) ++startedAfterRequest;
        if (++performed == 2) {
          HMCancelDismissRuns();
          requestMade = true;
        }
        return kAXErrorSuccess;
      },
      codes.data(), durations.data());
  // Once the request is made, only a worker already past its check may press:
  // at most one more on each of the other workers. (Before it is made, a
  // descheduled requester lets the others press on, so the total is no bound.)
  EXPECT_GE(performed.load(), 2);
  EXPECT_LE(startedAfterRequest.load(), static_cast<int>(kHMBatchPoolWidth) - 1);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), kAXErrorSuccess), performed.load());
  EXPECT_EQ(std::count(codes.begin(), codes.end(), kAXErrorCannotComplete),
            static_cast<long>(kPrepared) - performed.load());
}

TEST_F(Cancellation, SleepEndsWhenTheRequestIsMade) {
  EXPECT_TRUE(HMSleepUnlessCancelled(std::chrono::milliseconds(1)));
  std::atomic<bool> result{true};
  std::thread sleeper([&] { result = HMSleepUnlessCancelled(std::chrono::hours(1)); });
  HMCancelDismissRuns();
  sleeper.join();  // an hour unless the request wakes it
  EXPECT_FALSE(result.load());
  EXPECT_FALSE(HMSleepUnlessCancelled(std::chrono::hours(1)));
  HMResetDismissCancellation();
  EXPECT_FALSE(HMDismissRunsCancelled());
}

}  // namespace
