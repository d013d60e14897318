// poll's time-out for a wait until a deadline.
#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::steady_clock;

TEST(PollTimeout, NoneLeftNoLimitAndAtMostWhatPollTakes) {
  const steady_clock::time_point now = steady_clock::now();
  struct Case {
    const char* name;
    steady_clock::time_point deadline;
    int timeout;
  };
  const Case kCases[] = {
      {"passed", now - std::chrono::seconds(1), 0},
      {"no deadline", steady_clock::time_point::max(), -1},
      {"a month away", now + std::chrono::hours(24 * 30), 1 << 30},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMPollTimeoutUntil(c.deadline), c.timeout);
  }
}

// Part of a millisecond left waits a whole one: rounded down, poll would
// wake before the deadline and its caller spin until it.
TEST(PollTimeout, PartOfAMillisecondIsRoundedUp) {
  const steady_clock::time_point before = steady_clock::now();
  const steady_clock::time_point deadline = before + std::chrono::microseconds(2500);
  const int timeout = HMPollTimeoutUntil(deadline);
  const steady_clock::time_point after = steady_clock::now();
  EXPECT_LE(timeout, std::chrono::ceil<std::chrono::milliseconds>(deadline - before).count());
  EXPECT_GE(timeout, std::chrono::ceil<std::chrono::milliseconds>(deadline - after).count());
}

}  // namespace
