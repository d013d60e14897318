// The batch's action pool: width, slots and progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "engine/DismissBatch.h"
#include "engine/DismissResult.h"
#include "engine/Parallel.h"

namespace {

struct PoolRun {
  int maxInFlight = 0;
  std::vector<int64_t> reports;
  std::vector<int32_t> codes;
};

// Runs one batch of the given size and records the peak number of actions in flight, the progress
// reports and the result codes.
PoolRun runPool(size_t prepared, std::chrono::milliseconds actionTime) {
  PoolRun run;
  std::atomic<int> inFlight{0};
  std::atomic<int> most{0};
  std::mutex m;
  // Reports may come from several workers at once, hence the lock around the vector.
  HMSetProgressHandler([&](int64_t n) {
    std::lock_guard<std::mutex> lock(m);
    run.reports.push_back(n);
  });
  // The 7 marks a slot that no action has written. At least one slot is made, so even an empty
  // batch has one to show as untouched.
  std::vector<int32_t> codes(std::max<size_t>(prepared, 1), 7);
  std::vector<double> durations(codes.size(), 0);
  HMRunActionPool(
      prepared,
      [&](size_t i) {
        const int now = ++inFlight;
        int seen = most.load();
        // Raises the peak without a lock: a failed exchange reloads seen, and the loop ends once
        // another thread has stored a value as high as now.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Keeps each action in flight long enough for the others to overlap with it; otherwise the
        // peak could stay below the width.
        std::this_thread::sleep_for(actionTime);
        --inFlight;
        return static_cast<int32_t>(i % 2 == 0 ? kAXErrorSuccess : kAXErrorCannotComplete);
      },
      codes.data(), durations.data());
  // The handler refers to local variables of this function, so it must be gone before they are.
  HMClearProgressHandler();
  run.maxInFlight = most.load();
  run.codes = codes;
  return run;
}

TEST(ActionPool, AtMostFourAtOnceAndEveryReportDistinct) {
  struct Case {
    const char* name;
    size_t prepared;
    int maxInFlight;
  };
  // The expected peak is the smaller of the batch size and 4, so short batches must still run
  // fully in parallel.
  const Case kCases[] = {{"ten", 10, 4}, {"five", 5, 4}, {"two", 2, 2}, {"one", 1, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PoolRun run = runPool(c.prepared, std::chrono::milliseconds(60));
    EXPECT_LE(run.maxInFlight, 4);
    EXPECT_EQ(run.maxInFlight, c.maxInFlight);
    std::vector<int64_t> expected;
    for (size_t i = 0; i < c.prepared; ++i) expected.push_back(static_cast<int64_t>(i));
    std::sort(run.reports.begin(), run.reports.end());
    EXPECT_EQ(run.reports, expected);  // 4,3,2,1,0 for five, in any arrival order
    for (size_t i = 0; i < c.prepared; ++i) {
      EXPECT_EQ(run.codes[i], i % 2 == 0 ? kAXErrorSuccess : kAXErrorCannotComplete) << i;
    }
  }
}

TEST(ActionPool, EmptyBatchPerformsNothing) {
  PoolRun run = runPool(0, std::chrono::milliseconds(1));
  EXPECT_EQ(run.maxInFlight, 0);
  EXPECT_TRUE(run.reports.empty());
  EXPECT_EQ(run.codes, std::vector<int32_t>{7});
}

TEST(ReaderPool, FanOutsReuseThePoolsThreadsAndMayNest) {
  std::atomic<int> calls{0};
  auto fanOut = [&] {
    HMParallelFor(8, 4, [&](size_t) {
      // An inner fan-out from a pool thread finishes even when every worker is taken.
      HMParallelFor(4, 4, [&](size_t) { ++calls; });
    });
  };
  fanOut();
  EXPECT_GT(HMParallelPoolThreads(), 0u);
  for (int run = 0; run < 20; ++run) fanOut();
  EXPECT_EQ(calls.load(), 21 * 8 * 4);
  // Twenty-one runs of 1 + 8 fan-outs would make over 500 threads one by
  // one; the pool never holds more than its cap.
  EXPECT_LE(HMParallelPoolThreads(), 32u);
}

}  // namespace
