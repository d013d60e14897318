// AT-SPI events as the platform's notifications: which event is which, and
// on MATE's real tree, delivered on the thread that serves the loop, for the
// elements the tree showed, and heard by the engine's run observer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ax/AXHelpers.h"
#include "ax/AXObserver.h"
#include "engine/RunObserver.h"
#include "platform/desktop/DesktopObserver.h"
#include "platform/desktop/NotificationServer.h"
#include "tests/platform/desktop/DesktopSession.h"

namespace hmtest {
namespace {

TEST(DesktopEvents, EachEventStandsForOneNotification) {
  struct Case {
    const char* interface;
    const char* member;
    const char* detail;
    const char* notification;
  };
  const Case kCases[] = {
      {"org.a11y.atspi.Event.Window", "Create", "", "AXWindowCreated"},
      {"org.a11y.atspi.Event.Window", "Destroy", "", "AXUIElementDestroyed"},
      {"org.a11y.atspi.Event.Object", "ChildrenChanged", "add", "AXCreated"},
      {"org.a11y.atspi.Event.Object", "ChildrenChanged", "remove", "AXUIElementDestroyed"},
      {"org.a11y.atspi.Event.Object", "StateChanged", "showing", "AXLayoutChanged"},
      // Everything else is not heard.
      {"org.a11y.atspi.Event.Object", "StateChanged", "defunct", ""},
      {"org.a11y.atspi.Event.Object", "StateChanged", "visible", ""},
      {"org.a11y.atspi.Event.Object", "PropertyChange", "accessible-name", ""},
      {"org.a11y.atspi.Event.Window", "Activate", "", ""},
      {"org.a11y.atspi.Event.Object", "Create", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.member) + ":" + c.detail);
    EXPECT_EQ(hmdesktop::NotificationOfEvent(c.interface, c.member, c.detail), c.notification);
  }
}

struct Heard {
  std::vector<std::string> names;
  std::vector<HMElementRef> elements;
  std::vector<std::thread::id> threads;
};

void heard(AXObserverRef, AXUIElementRef element, CFStringRef notification, void* refcon) {
  auto* into = static_cast<Heard*>(refcon);
  into->names.push_back(HMNotificationName(notification));
  into->elements.push_back(HMElementRef::retain(element));
  into->threads.push_back(std::this_thread::get_id());
}

class DesktopObserver : public testing::Test {
 protected:
  void SetUp() override {
    // The platform and its connections are picked once per process: a
    // second session needs a process of its own (ctest gives each test one).
    static bool joined = false;
    if (joined) GTEST_SKIP() << "run alone: this process already joined a desktop session";
    joined = true;
    ASSERT_EQ(session.error(), "");
    ASSERT_TRUE(session.startServer(kMate)) << session.error();
    ASSERT_TRUE(session.post("Lunch", "See you at noon"));
    ASSERT_TRUE(session.post("Build", "Finished"));
    ASSERT_TRUE(WaitFor([&] { return session.bubbles() == 2; }, 30));
    session.join();
    auto server = hmdesktop::CurrentNotificationServer();
    ASSERT_TRUE(server.has_value());
    pid = server->pid;
  }
  ScratchEnv scratch;
  DesktopSession session{scratch};
  pid_t pid = 0;
};

// Served here, the callbacks run here; the windows that go are named as the
// tree showed them, and a bubble that comes is heard as a window created.
TEST_F(DesktopObserver, EventsOfTheTreeComeOnTheLoopsThread) {
  HMElementRef application = HMApplicationElement(pid);
  const std::vector<HMElementRef> windows = HMElementListAttribute(application.get(), "AXWindows");
  ASSERT_EQ(windows.size(), 2u);

  HMObserverRef observer = HMCreateObserver(pid, heard);
  ASSERT_TRUE(observer);
  Heard destroyed, created, layout;
  EXPECT_EQ(HMObserveNotification(observer.get(), application.get(), "AXUIElementDestroyed", &destroyed),
            kAXErrorSuccess);
  EXPECT_EQ(HMObserveNotification(observer.get(), application.get(), "AXWindowCreated", &created),
            kAXErrorSuccess);
  EXPECT_EQ(HMObserveNotification(observer.get(), application.get(), "AXLayoutChanged", &layout),
            kAXErrorSuccess);
  EXPECT_EQ(HMObserveNotification(observer.get(), application.get(), "AXLayoutChanged", &layout),
            kAXErrorNotificationAlreadyRegistered);
  EXPECT_EQ(HMObserveNotification(observer.get(), application.get(), "AXValueChanged", &layout),
            kAXErrorNotificationUnsupported);
  HMAddObserverToRunLoop(observer.get(), CFRunLoopGetCurrent());
  auto serveUntil = [&](auto done) {
    return WaitFor(
        [&] {
          CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05);
          return done();
        },
        30);
  };

  // The registry passes our interest on to the server; bubbles posted until
  // one is heard coming.
  EXPECT_TRUE(serveUntil([&] {
    if (created.names.empty()) session.post("More", "One more");
    return !created.names.empty();
  }));
  // Let the last posts show, then clear everything from another process.
  ASSERT_TRUE(WaitFor([&] { return session.bubbles() >= 3; }, 30));
  const std::vector<HMElementRef> before = HMElementListAttribute(application.get(), "AXWindows");
  ProcessResult run = session.hollowmere({"--dismiss-now"});
  ASSERT_EQ(run.out.rfind("success|", 0), 0u) << run.out << run.err;
  EXPECT_TRUE(serveUntil([&] {
    return std::all_of(before.begin(), before.end(), [&](const HMElementRef& window) {
      return std::any_of(destroyed.elements.begin(), destroyed.elements.end(),
                         [&](const HMElementRef& gone) { return gone.get() == window.get(); });
    });
  })) << destroyed.names.size()
      << " destroyed of " << before.size() << " windows";
  EXPECT_FALSE(layout.names.empty());

  for (const Heard* h : {&destroyed, &created, &layout}) {
    for (size_t i = 0; i < h->names.size(); ++i) {
      EXPECT_EQ(h->threads[i], std::this_thread::get_id());
      EXPECT_EQ(AXUIElementGetPid(h->elements[i].get()), pid);
    }
  }
  for (const std::string& name : destroyed.names) EXPECT_EQ(name, "AXUIElementDestroyed");
  for (const std::string& name : created.names) EXPECT_EQ(name, "AXWindowCreated");
  for (const std::string& name : layout.names) EXPECT_EQ(name, "AXLayoutChanged");

  // Dropped, a notification is heard no more.
  EXPECT_EQ(HMStopObservingNotification(observer.get(), application.get(), "AXWindowCreated"),
            kAXErrorSuccess);
  EXPECT_EQ(HMStopObservingNotification(observer.get(), application.get(), "AXWindowCreated"),
            kAXErrorNotificationNotRegistered);
  HMRemoveObserverFromRunLoop(observer.get(), CFRunLoopGetCurrent());
}

// The engine's run observer watches on a thread of its own and counts the
// removals of a run made by another process.
TEST_F(DesktopObserver, RunObserverCountsTheRemovals) {
  HMRunObserver observer(pid);
  ASSERT_TRUE(observer.watching());
  // The server learns of our interest through the registry: a bubble
  // posted until one shows that it did.
  ASSERT_TRUE(WaitFor(
      [&] {
        if (observer.events() == 0) session.post("More", "One more");
        return observer.waitForEvents(0, HMRunObserver::Clock::now() + std::chrono::milliseconds(500)) > 0;
      },
      30));
  const uint64_t removalsBefore = observer.removals();
  ProcessResult run = session.hollowmere({"--dismiss-now"});
  EXPECT_EQ(run.out.rfind("success|", 0), 0u) << run.out << run.err;
  EXPECT_NE(run.out.find("|0\n"), std::string::npos) << run.out;
  // Each bubble's window goes, and its labels and buttons with it.
  const auto until = HMRunObserver::Clock::now() + std::chrono::seconds(30);
  while (observer.removals() < removalsBefore + 2 && HMRunObserver::Clock::now() < until)
    observer.waitForEvents(observer.events(), until);
  EXPECT_GE(observer.removals(), removalsBefore + 2);
  EXPECT_GE(observer.events(), observer.removals());
}

}  // namespace
}  // namespace hmtest
