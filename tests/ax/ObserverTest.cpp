// Observers: events arrive on the thread that runs the loop holding the
// observer's source; an application-wide registration sees every element's
// events, one on an element only that element's.
#include <filesystem>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "tests/ax/AxFixture.h"

namespace {

using axtest::AxFixture;

// What one registration has received. Its address is the context pointer given to
// AXObserverAddNotification, so it must outlive the time in which events can arrive. Record fills
// it without a lock, which works because the callbacks run on the thread that runs the loop; the
// threads set is there to prove that.
struct Seen {
  std::vector<std::pair<std::string, std::string>> events;  // name, description
  std::set<std::thread::id> threads;
  std::vector<void*> contexts;
};

// The description is read when the event is handled, not when it was posted. An element that no
// longer gives one is recorded with an empty string, so the event still counts.
void Record(AXObserverRef, AXUIElementRef element, CFStringRef name, void* context) {
  auto* seen = static_cast<Seen*>(context);
  seen->events.emplace_back(CFStringGetUTF8(name), HMStringAttribute(element, "AXDescription").value_or(""));
  seen->threads.insert(std::this_thread::get_id());
  seen->contexts.push_back(context);
}

class ObserverTest : public AxFixture {
 protected:
  // Runs the loop in slices of 0.05 s, 20 to the second, so a limit of 5 allows 100 slices. The
  // condition is tested before each slice. Running out of time is not reported, so callers must
  // check the result themselves.
  void RunLoopUntil(const std::function<bool()>& done, double seconds) {
    for (int i = 0; i < seconds * 20 && !done(); ++i) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05);
  }
};

TEST_F(ObserverTest, ApplicationObserverSeesANewAlertWithLayoutChanged) {
  StartSim(R"({"profile":"sonoma"})");
  AXObserverRef observer = nullptr;
  ASSERT_EQ(AXObserverCreate(nc, Record, &observer), kAXErrorSuccess);
  // Takes over the reference from AXObserverCreate, so the observer is released even when a fatal
  // check leaves the test early.
  HMTypeRef owned = HMTypeRef::adopt(reinterpret_cast<CFTypeRef>(observer));
  Seen seen;
  ASSERT_EQ(AXObserverAddNotification(observer, app.get(), "AXLayoutChanged", &seen), kAXErrorSuccess);
  // The repeated registration is refused and must not double the delivery: one post below gives
  // exactly one event.
  EXPECT_EQ(AXObserverAddNotification(observer, app.get(), "AXLayoutChanged", &seen),
            kAXErrorNotificationAlreadyRegistered);
  CFRunLoopAddSource(CFRunLoopGetCurrent(), AXObserverGetRunLoopSource(observer), kCFRunLoopDefaultMode);
  ASSERT_TRUE(sim.post("Slack", "Hi", "there"));
  RunLoopUntil([&] { return !seen.events.empty(); }, 5);
  ASSERT_EQ(seen.events.size(), 1u);
  EXPECT_EQ(seen.events[0], (std::pair<std::string, std::string>{"AXLayoutChanged", "Slack, Hi, there"}));
  EXPECT_EQ(seen.threads, std::set<std::thread::id>{std::this_thread::get_id()});
  EXPECT_EQ(seen.contexts[0], &seen);
  // Up to here the test has made one create and two add calls, the refused one among them; the
  // removals come after this count.
  EXPECT_EQ(sim.state()["calls"]["observer"], 3);

  ASSERT_EQ(AXObserverRemoveNotification(observer, app.get(), "AXLayoutChanged"), kAXErrorSuccess);
  EXPECT_EQ(AXObserverRemoveNotification(observer, app.get(), "AXLayoutChanged"),
            kAXErrorNotificationNotRegistered);
  ASSERT_TRUE(sim.post("Slack", "Again"));
  // There is no event to wait for, so the loop runs for a fixed time with the source still
  // attached. An event that was wrongly sent would be delivered here and raise the count to 2.
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.3);
  EXPECT_EQ(seen.events.size(), 1u);
  CFRunLoopRemoveSource(CFRunLoopGetCurrent(), AXObserverGetRunLoopSource(observer), kCFRunLoopDefaultMode);
}

TEST_F(ObserverTest, ElementObserverSeesOnlyThatElement) {
  StartSim(R"({"profile":"sonoma","latency":{"removal":0},"notifications":[
      {"app":"Mail","title":"A"},{"app":"Mail","title":"B"}]})");
  auto notifications = axtest::Matching(app.get(), axtest::IsNotificationSubrole);
  ASSERT_EQ(notifications.size(), 2u);
  AXObserverRef observer = nullptr;
  ASSERT_EQ(AXObserverCreate(nc, Record, &observer), kAXErrorSuccess);
  HMTypeRef owned = HMTypeRef::adopt(reinterpret_cast<CFTypeRef>(observer));
  // Both registrations share one observer, callback and event name; only the context pointer tells
  // their events apart.
  Seen element, everything;
  ASSERT_EQ(AXObserverAddNotification(observer, notifications[1].get(), "AXUIElementDestroyed", &element),
            kAXErrorSuccess);
  ASSERT_EQ(AXObserverAddNotification(observer, app.get(), "AXUIElementDestroyed", &everything),
            kAXErrorSuccess);
  CFRunLoopAddSource(CFRunLoopGetCurrent(), AXObserverGetRunLoopSource(observer), kCFRunLoopDefaultMode);
  // The action's name is this whole three-line text, and it is passed to the server in full.
  const std::string close = "Name:Close\nTarget:0x0\nSelector:(null)";
  ASSERT_EQ(AXUIElementPerformAction(notifications[0].get(), close), kAXErrorSuccess);
  ASSERT_EQ(AXUIElementPerformAction(notifications[1].get(), close), kAXErrorSuccess);
  // The last notification takes its empty containers along (four more).
  RunLoopUntil([&] { return everything.events.size() >= 6 && !element.events.empty(); }, 5);
  EXPECT_EQ(element.events.size(), 1u);
  EXPECT_EQ(everything.events.size(), 6u);
  for (auto& [name, description] : everything.events) EXPECT_EQ(name, "AXUIElementDestroyed");
  CFRunLoopRemoveSource(CFRunLoopGetCurrent(), AXObserverGetRunLoopSource(observer), kCFRunLoopDefaultMode);
}

TEST_F(ObserverTest, TreeChangesPostTheirNotifications) {
  StartSim(R"({"profile":"catalina"})");
  AXObserverRef observer = nullptr;
  ASSERT_EQ(AXObserverCreate(nc, Record, &observer), kAXErrorSuccess);
  HMTypeRef owned = HMTypeRef::adopt(reinterpret_cast<CFTypeRef>(observer));
  Seen seen;
  // AXChildrenChanged is registered too, so that it would appear among the recorded names if the
  // post caused it before the other three were in.
  for (const char* name : {"AXWindowCreated", "AXCreated", "AXLayoutChanged", "AXChildrenChanged"})
    ASSERT_EQ(AXObserverAddNotification(observer, app.get(), name, &seen), kAXErrorSuccess);
  CFRunLoopAddSource(CFRunLoopGetCurrent(), AXObserverGetRunLoopSource(observer), kCFRunLoopDefaultMode);
  ASSERT_TRUE(sim.post("Mail", "Lunch"));
  RunLoopUntil([&] { return seen.events.size() >= 3; }, 5);
  std::vector<std::string> names;
  for (auto& [name, description] : seen.events) names.push_back(name);
  // Compares order as well as content: the window is announced first, then the created element,
  // then the layout change.
  EXPECT_EQ(names, (std::vector<std::string>{"AXWindowCreated", "AXCreated", "AXLayoutChanged"}));
  CFRunLoopRemoveSource(CFRunLoopGetCurrent(), AXObserverGetRunLoopSource(observer), kCFRunLoopDefaultMode);
}

// Listing the directory opens a descriptor of its own, which is counted too. It adds the same
// amount to every call, so two results can be compared but a single one is not exact.
size_t OpenDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// A daemon makes an observer for every run: each must give its connection
// back, also when it is released while a loop still lists its source.
TEST_F(ObserverTest, ReleasedObserversLeaveNoDescriptorOpen) {
  StartSim(R"({"profile":"sonoma"})");
  Seen seen;
  auto observe = [&](bool removeBeforeRelease) {
    AXObserverRef observer = nullptr;
    ASSERT_EQ(AXObserverCreate(nc, Record, &observer), kAXErrorSuccess);
    ASSERT_EQ(AXObserverAddNotification(observer, app.get(), "AXLayoutChanged", &seen), kAXErrorSuccess);
    CFRunLoopSourceRef source = AXObserverGetRunLoopSource(observer);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode);
    if (removeBeforeRelease) CFRunLoopRemoveSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode);
    CFRelease(reinterpret_cast<CFTypeRef>(observer));
    // The source is still valid after the observer's release because the run loop retains the
    // sources added to it; this removal gives up that hold.
    if (!removeBeforeRelease) CFRunLoopRemoveSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode);
  };
  observe(true);  // the first call opens the client's own lasting connections
  const size_t before = OpenDescriptors();
  // Even rounds detach the source first and odd rounds release the observer first, ten of each. A
  // descriptor lost per observer would show as 20 more, or as 10 if only one order lost it.
  for (int i = 0; i < 20; ++i) observe(i % 2 == 0);
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(ObserverTest, ObserverOfAGoneProcessOrUntrustedCallerFails) {
  // The second argument starts the simulator without trust for this process, so the first create
  // is refused while the server is running.
  StartSim(R"({})", false);
  AXObserverRef observer = nullptr;
  EXPECT_EQ(AXObserverCreate(nc, Record, &observer), kAXErrorAPIDisabled);
  EXPECT_EQ(observer, nullptr);
  // Trust is granted before the stop, so the next failure is due to the gone process and not to
  // missing trust. Any error code is accepted there.
  ASSERT_TRUE(sim.trustGrant(axtest::SelfPath()));
  sim.stop();
  EXPECT_NE(AXObserverCreate(nc, Record, &observer), kAXErrorSuccess);
  // A pid of 0 is reported as a bad argument even though no server is left to ask.
  EXPECT_EQ(AXObserverCreate(0, Record, &observer), kAXErrorIllegalArgument);
}

}  // namespace
