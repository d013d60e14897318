#include <gtest/gtest.h>

#include "engine/DismissResult.h"
#include "entry/OutcomeLine.h"

namespace {

TEST(Outcome, LineCarriesStatusNameAndSignedCounts) {
  EXPECT_EQ(HMOutcomeLine({HMDismissStatusFailed, 2, 5}), "failed|2|5\n");
  EXPECT_EQ(HMOutcomeLine({HMDismissStatusSuccess, 3, 0}), "success|3|0\n");
  EXPECT_EQ(HMOutcomeLine({HMDismissStatusNothing, 0, 0}), "nothing|0|0\n");
  EXPECT_EQ(HMOutcomeLine({99, -1, 9000000000}), "failed|-1|9000000000\n");
}

TEST(Outcome, StatusNames) {
  struct Case {
    HMDismissStatus status;
    const char* name;
  };
  const Case cases[] = {
      {0, "success"}, {1, "nothing"}, {2, "accessDenied"}, {3, "notificationCenterUnavailable"},
      {4, "failed"},  {5, "failed"},  {-1, "failed"},      {INT64_MIN, "failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_STREQ(HMStatusString(c.status), c.name);
  }
}

TEST(Progress, NegativeCountsReachTheCallbackAsZero) {
  std::vector<int64_t> seen;
  HMSetProgressHandler([&](int64_t count) { seen.push_back(count); });
  HMReportProgress(-3);
  HMReportProgress(7);
  HMClearProgressHandler();
  HMReportProgress(9);  // no callback installed: nothing happens
  EXPECT_EQ(seen, (std::vector<int64_t>{0, 7}));
}

TEST(Progress, ReportsFromManyThreadsAllArrive) {
  std::atomic<int> calls{0};
  HMSetProgressHandler([&](int64_t) { calls.fetch_add(1); });
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 1000; ++i) HMReportProgress(i);
    });
  }
  for (auto& t : threads) t.join();
  HMClearProgressHandler();
  EXPECT_EQ(calls.load(), 8000);
}

}  // namespace
