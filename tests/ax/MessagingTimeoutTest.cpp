// The messaging time limit of the accessibility client: a server that does
// not answer gives kAXErrorCannotComplete after the limit, never a hang, and
// its late answer never passes for the answer to a later call.
#include <signal.h>

#include <chrono>

#include <gtest/gtest.h>

#include "tests/ax/AxFixture.h"

namespace {

using axtest::AxFixture;
using Clock = std::chrono::steady_clock;

// In seconds. Each of the four calls to the stopped server waits this long, so the value sets the
// least running time of that test: 4 x 0.3 = 1.2 s.
constexpr float kLimit = 0.3f;

// The limit is set through the system-wide element and so holds for the whole process, not for one
// element; that is why TearDown has to put it back. Tests start the simulator themselves, after
// the limit is in force.
class MessagingTimeoutTest : public AxFixture {
 protected:
  void SetUp() override {
    systemWide_ = HMElementRef::adopt(AXUIElementCreateSystemWide());
    ASSERT_EQ(AXUIElementSetMessagingTimeout(systemWide_.get(), kLimit), kAXErrorSuccess);
  }
  void TearDown() override {
    // A fatal failure between Stop and Continue would leave the server suspended, so it is woken
    // here; 0 then restores the default limit.
    if (stopped_) kill(nc, SIGCONT);
    AXUIElementSetMessagingTimeout(systemWide_.get(), 0);
  }
  void Stop() {
    // The flag is set before the attempt, so TearDown sends SIGCONT even if stopping fails.
    // Continue clears it only once the signal has been sent.
    stopped_ = true;
    ASSERT_TRUE(hmtest::StopProcess(nc));
  }
  void Continue() {
    ASSERT_EQ(kill(nc, SIGCONT), 0);
    stopped_ = false;
  }

  HMElementRef systemWide_;
  bool stopped_ = false;
};

void noEvents(AXObserverRef, AXUIElementRef, CFStringRef, void*) {}

TEST_F(MessagingTimeoutTest, EveryCallToAStoppedServerGivesCannotCompleteAfterTheLimit) {
  StartSim(R"({"profile":"sonoma","notifications":[{"app":"Mail","title":"A","body":"1"}]})");
  auto notifications = axtest::Matching(app.get(), axtest::IsNotificationSubrole);
  ASSERT_EQ(notifications.size(), 1u);
  // The element is looked up before Stop, because the search needs a server that answers. The
  // notifications vector keeps it alive for the calls below.
  AXUIElementRef note = notifications[0].get();
  Stop();
  struct Case {
    const char* name;
    std::function<AXError()> call;
  };
  // Each call that can hand back an object releases it, so an unexpected success fails the check
  // without leaking.
  const Case kCases[] = {
      {"attribute",
       [&] {
         CFTypeRef value = nullptr;
         AXError code = AXUIElementCopyAttributeValue(note, "AXDescription", &value);
         if (value) CFRelease(value);
         return code;
       }},
      {"action names",
       [&] {
         CFArrayRef names = nullptr;
         AXError code = AXUIElementCopyActionNames(note, &names);
         if (names) CFRelease(reinterpret_cast<CFTypeRef>(names));
         return code;
       }},
      {"action", [&] { return AXUIElementPerformAction(note, "AXPress"); }},
      {"observer",
       [&] {
         AXObserverRef observer = nullptr;
         AXError code = AXObserverCreate(nc, noEvents, &observer);
         if (observer) CFRelease(reinterpret_cast<CFTypeRef>(observer));
         return code;
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Clock::time_point started = Clock::now();
    EXPECT_EQ(c.call(), kAXErrorCannotComplete);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // A call that failed at once would also give the expected code, so the elapsed time must reach
    // 0.3 * 0.9 = 0.27 s. There is no upper bound that a busy machine could break.
    EXPECT_GE(seconds, kLimit * 0.9);
  }
  Continue();
  // The answers the stopped server owed went with their connections.
  EXPECT_EQ(HMStringAttribute(note, "AXDescription"), "Mail, A, 1");
  // This asks another element for another attribute, so a late answer taken for the current one
  // would show up as the wrong text.
  EXPECT_EQ(HMStringAttribute(app.get(), "AXRole"), "AXApplication");
}

TEST_F(MessagingTimeoutTest, OnlyTheSystemWideElementTakesALimit) {
  StartSim(R"({"profile":"sonoma"})");
  // Here the limit of 1 is acceptable and the element is not; two lines down the element is right
  // and the negative limit is refused.
  EXPECT_EQ(AXUIElementSetMessagingTimeout(app.get(), 1), kAXErrorIllegalArgument);
  EXPECT_EQ(AXUIElementSetMessagingTimeout(nullptr, 1), kAXErrorIllegalArgument);
  EXPECT_EQ(AXUIElementSetMessagingTimeout(systemWide_.get(), -1), kAXErrorIllegalArgument);
  EXPECT_EQ(AXUIElementGetPid(systemWide_.get()), 0);
}

}  // namespace
