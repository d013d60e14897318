/*
 * Drives the run loop with blocks posted from other threads and with pipes as readable sources,
 * and judges it by what ran, on which thread and for how long. A source is added before the run
 * and removed before its pipe is closed, because its callback reads that descriptor. Callbacks end
 * a run early by stopping the loop; otherwise the given span ends it.
 */
#include "platform/RunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

#include <unistd.h>

namespace {

TEST(RunLoop, PostedWorkRunsOnTheLoopThread) {
  std::thread::id ran;
  std::thread worker([&] {
    // Taken here and not in the poster, where the same call would give the poster's own loop.
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    std::thread poster([&] {
      HMRunLoopPerform(loop, [&] {
        ran = std::this_thread::get_id();
        CFRunLoopStop(loop);
      });
    });
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 5);
    poster.join();
    EXPECT_EQ(ran, std::this_thread::get_id());
  });
  worker.join();
}

TEST(RunLoop, SourceFiresWhenReadableAndRunEndsOnTime) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int fired = 0;
  auto source = HMRunLoopSourceCreate(fds[0], [&] {
    char c;
    // One byte is read per call, so the two bytes "ab" need two calls: the source has to fire
    // again while data is left.
    if (read(fds[0], &c, 1) == 1) ++fired;
  });
  CFRunLoopRef loop = CFRunLoopGetCurrent();
  CFRunLoopAddSource(loop, source.get(), kCFRunLoopDefaultMode);
  ASSERT_EQ(write(fds[1], "ab", 2), 2);
  auto start = std::chrono::steady_clock::now();
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.3);
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(fired, 2);
  // Serving the source must not cut the 0.3 s run short.
  EXPECT_GE(elapsed, 0.29);
  CFRunLoopRemoveSource(loop, source.get(), kCFRunLoopDefaultMode);
  ASSERT_EQ(write(fds[1], "c", 1), 1);
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05);
  EXPECT_EQ(fired, 2);  // removed sources are not served
  close(fds[0]);
  close(fds[1]);
}

// Spans past a day run as a day: the deadline must not overflow into the
// past, which made the loop return before serving anything.
TEST(RunLoop, HugeSpansRunUntilStoppedInsteadOfReturningAtOnce) {
  // 9.3e9 s is 9.3e18 ns, just above the 9.22e18 a signed 64-bit count holds.
  const double kSpans[] = {9.3e9, 1e300, std::numeric_limits<double>::infinity()};
  for (double span : kSpans) {
    SCOPED_TRACE(span);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    bool served = false;
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    auto source = HMRunLoopSourceCreate(fds[0], [&] {
      char c;
      if (read(fds[0], &c, 1) == 1) served = true;
      CFRunLoopStop(loop);
    });
    CFRunLoopAddSource(loop, source.get(), kCFRunLoopDefaultMode);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, span);
    EXPECT_TRUE(served);
    CFRunLoopRemoveSource(loop, source.get(), kCFRunLoopDefaultMode);
    close(fds[0]);
    close(fds[1]);
  }
}

TEST(RunLoop, EachThreadHasItsOwnLoopAndTheMainLoopIsShared) {
  CFRunLoopRef here = CFRunLoopGetCurrent();
  CFRunLoopRef there = nullptr;
  CFRunLoopRef mainSeenThere = nullptr;
  std::thread t([&] {
    there = CFRunLoopGetCurrent();
    mainSeenThere = CFRunLoopGetMain();
  });
  t.join();
  // The other thread has ended, so its loop is only compared, never used.
  EXPECT_NE(here, there);
  EXPECT_EQ(mainSeenThere, CFRunLoopGetMain());
}

}  // namespace
