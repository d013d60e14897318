// The main run loop served by Qt's event loop: sources on file descriptors
// and work posted from other threads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>

#include <thread>

#include "platform/RunLoop.h"
#include "platform/MainLoopDriver.h"
#include "tests/app/AppTestSupport.h"

namespace {

// Checks that Qt's event loop serves the main run loop once a driver installation exists. Pipe
// supplies a descriptor that becomes readable on demand: poke makes a source due, its callback
// drains the byte and counts, and spinning the loop gives the callback its turn. The other path is
// work posted from a second thread, which must arrive on the main thread in its original order.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe(fds_), 0); }
  ~Pipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int readEnd() const { return fds_[0]; }
  void poke() { ASSERT_EQ(write(fds_[1], "x", 1), 1); }
  // Takes one byte, the amount one poke writes. Left unread, it would keep the descriptor readable
  // and the source would fire again.
  void drain() {
    char c;
    (void)read(fds_[0], &c, 1);
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(QtRunLoopDriver, ServesSourcesOfTheMainLoop) {
  hmapptest::TestApplication();
  HMMainLoopDriverInstallation driver;
  Pipe pipe;
  int fired = 0;
  std::thread::id firedOn;
  auto source = HMRunLoopSourceCreate(pipe.readEnd(), [&] {
    pipe.drain();
    ++fired;
    firedOn = std::this_thread::get_id();
  });
  CFRunLoopAddSource(CFRunLoopGetMain(), source.get(), kCFRunLoopDefaultMode);
  pipe.poke();
  ASSERT_TRUE(hmapptest::SpinUntil([&] { return fired == 1; }, 5));
  EXPECT_EQ(firedOn, std::this_thread::get_id());
  pipe.poke();
  ASSERT_TRUE(hmapptest::SpinUntil([&] { return fired == 2; }, 5));

  CFRunLoopRemoveSource(CFRunLoopGetMain(), source.get(), kCFRunLoopDefaultMode);
  pipe.poke();
  // The byte is still waiting in the pipe, so only the removal keeps the count at 2.
  hmapptest::SpinFor(0.3);
  EXPECT_EQ(fired, 2);
}

TEST(QtRunLoopDriver, SourcesAddedBeforeTheDriverAreServed) {
  hmapptest::TestApplication();
  Pipe pipe;
  int fired = 0;
  auto source = HMRunLoopSourceCreate(pipe.readEnd(), [&] {
    pipe.drain();
    ++fired;
  });
  CFRunLoopAddSource(CFRunLoopGetMain(), source.get(), kCFRunLoopDefaultMode);
  pipe.poke();
  {
    HMMainLoopDriverInstallation driver;
    // EXPECT does not leave the test on a timeout, so the source, whose callback refers to locals
    // here, is still removed.
    EXPECT_TRUE(hmapptest::SpinUntil([&] { return fired == 1; }, 5));
    CFRunLoopRemoveSource(CFRunLoopGetMain(), source.get(), kCFRunLoopDefaultMode);
  }
}

TEST(QtRunLoopDriver, WorkPostedFromOtherThreadsRunsOnTheMainThreadInOrder) {
  hmapptest::TestApplication();
  HMMainLoopDriverInstallation driver;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::thread poster([&] {
    for (int i = 0; i < 50; ++i) {
      // The index is captured by value because the loop moves on before the work runs. The vectors
      // need no lock: only the main thread touches them.
      HMRunLoopPerform(CFRunLoopGetMain(), [&, i] {
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
      });
    }
  });
  poster.join();
  ASSERT_TRUE(hmapptest::SpinUntil([&] { return order.size() == 50; }, 5));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
  for (const auto& id : threads) EXPECT_EQ(id, std::this_thread::get_id());
}

}  // namespace
