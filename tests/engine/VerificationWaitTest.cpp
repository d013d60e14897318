// The verification wait's rule on a modelled clock: the fixed checks when no
// event comes, the events when they do.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/DismissRun.h"

namespace {

using Clock = HMProgressWaitOperations::Clock;
using std::chrono::milliseconds;

// Notifications that leave at given times, each leaving announced by one removal event.
struct ModelWait {
  // Times are milliseconds after zero on a clock that moves only when the code under test waits,
  // so nothing sleeps and each scan time can be compared exactly.
  std::vector<int> removalMs;  // one per notification; -1: never leaves
  bool observing = true;
  // Lies an hour after a default time point, so a time of the model cannot be mistaken for an
  // unset one.
  Clock::time_point zero = Clock::time_point() + std::chrono::hours(1);
  Clock::time_point now = zero;
  std::vector<int> scansAtMs;

  uint64_t removalsBy(Clock::time_point t) const {
    // The check for negative values matters: without it -1 would mean a removal just before zero,
    // already over when the wait starts. A removal counts from its own millisecond on.
    return static_cast<uint64_t>(std::count_if(
        removalMs.begin(), removalMs.end(), [&](int ms) { return ms >= 0 && zero + milliseconds(ms) <= t; }));
  }
  HMNotificationScan scanAt(Clock::time_point t) const {
    HMNotificationScan scan;
    for (size_t i = 0; i < removalMs.size(); ++i) {
      // Uses the same inclusive comparison as removalsBy, so a scan at the moment of an event
      // already lacks that notification.
      if (removalMs[i] >= 0 && zero + milliseconds(removalMs[i]) <= t) continue;
      scan.notifications.push_back({HMElementRef(), "n" + std::to_string(i), true, ""});
    }
    return scan;
  }
  // The operations point back into this model, so it must outlive them and stay where it is.
  HMProgressWaitOperations operations() {
    HMProgressWaitOperations ops;
    ops.now = [this] { return now; };
    ops.scan = [this] {
      scansAtMs.push_back(static_cast<int>(std::chrono::duration_cast<milliseconds>(now - zero).count()));
      return scanAt(now);
    };
    ops.removedCount = [](const HMNotificationScan& b, const HMNotificationScan& a) {
      // The sizes are unsigned, but notifications in the model only leave, so the later scan is
      // never the larger one.
      return static_cast<int64_t>(b.notifications.size() - a.notifications.size());
    };
    ops.observing = observing;
    ops.waitForEvents = [this](uint64_t seen, Clock::time_point until) {
      // A removal that happened since the caller last looked returns at once, without moving the
      // clock; otherwise an event between two waits would be lost.
      if (observing && removalsBy(now) > seen) return removalsBy(now);
      // The clock jumps to the next removal or to the deadline, whichever comes first. From 32
      // with a deadline of 52 and no removal left, it goes to 52.
      Clock::time_point next = until;
      for (int ms : removalMs) {
        const auto t = zero + milliseconds(ms);
        if (observing && ms >= 0 && t > now && t < next) next = t;
      }
      // A deadline already in the past must not turn the clock back.
      now = std::max(now, next);
      // Without observation the count comes back unchanged, which tells the caller that only time
      // has passed.
      return observing ? removalsBy(now) : seen;
    };
    return ops;
  }
};

TEST(VerificationWait, FollowsRemovalsAndKeepsTheChecksAsFallback) {
  struct Case {
    const char* name;
    std::vector<int> removalMs;
    bool observing;
    std::vector<int> scansAtMs;
    size_t left;
  };
  // Without events there are two fixed checks, at 80 and 400, and then the wait ends. With events
  // a scan follows once no removal has come for 20 ms: 32 + 20 = 52, before the first check is
  // due, and 604 + 20 = 624. If nothing goes, the last scan comes at the bound of 2000. The
  // ignored press shows that a settled round ends the wait even with one notification left.
  const Case kCases[] = {
      {"no events: seen at the first check", {50, 60}, false, {80}, 0},
      {"no events: seen at the second check", {200, 210}, false, {80, 400}, 0},
      {"no events: nothing went away", {-1, -1}, false, {80, 400}, 2},
      {"events: a fast removal is scanned at once", {30, 31, 32}, true, {52}, 0},
      {"events: a 0.6 s removal animation", {600, 601, 602, 603, 604}, true, {80, 400, 624}, 0},
      {"events: one press ignored, the others settle", {600, 601, -1}, true, {80, 400, 621}, 1},
      {"events: nothing goes away within the bound", {-1}, true, {80, 400, 2000}, 1},
      {"events: removals later than the bound", {2500}, true, {80, 400, 2000}, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ModelWait model;
    model.removalMs = c.removalMs;
    model.observing = c.observing;
    // Taken straight from the model and not through the operations, so it does not show up among
    // the recorded scan times.
    const HMNotificationScan before = model.scanAt(model.zero);
    const HMNotificationScan after = HMWaitForProgress(model.operations(), before);
    EXPECT_EQ(model.scansAtMs, c.scansAtMs);
    EXPECT_EQ(after.notifications.size(), c.left);
  }
}

}  // namespace

namespace {

// Pressed elements that announce their own removal: the scan comes with the
// last of them, not a settle gap later; without such announcements the
// settling rule stands.
TEST(VerificationWait, ScansOnceEveryPressedElementAnnouncedItsRemoval) {
  struct Case {
    const char* name;
    std::vector<int> removalMs;
    // Per notification: its pressed element announces its own removal.
    std::vector<bool> announced;
    std::vector<int> scansAtMs;
    size_t left;
    // The notifications pressed for announce their removal, not the pressed controls.
    bool byNotification = false;
  };
  const Case kCases[] = {
      {"all announce: scanned with the last", {30, 31, 32}, {true, true, true}, {32}, 0},
      {"the notifications announce: scanned with the last", {30, 31, 32}, {true, true, true}, {32}, 0, true},
      {"one notification announces nothing: the removals settle", {30, 31, 32}, {true, true, false}, {52}, 0, true},
      {"removals spread over rounds", {30, 50, 70, 90}, {true, true, true, true}, {90}, 0},
      {"one announces nothing: the removals settle", {30, 31, 32}, {true, true, false}, {52}, 0},
      {"one press ignored: no early scan", {600, 601, -1}, {true, true, true}, {80, 400, 621}, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ModelWait model;
    model.removalMs = c.removalMs;
    HMProgressWaitOperations ops = model.operations();
    for (size_t i = 0; i < c.removalMs.size(); ++i) {
      ops.pressed.push_back(reinterpret_cast<AXUIElementRef>(static_cast<uintptr_t>(0x1000 + 16 * i)));
      if (c.byNotification)
        ops.pressedNotifications.push_back(reinterpret_cast<AXUIElementRef>(static_cast<uintptr_t>(0x2000 + 16 * i)));
    }
    (c.byNotification ? ops.pressedNotificationsAnnouncedRemoved : ops.pressedAnnouncedRemoved) = [&] {
      size_t announced = 0;
      for (size_t i = 0; i < c.removalMs.size(); ++i)
        announced += c.announced[i] && c.removalMs[i] >= 0 && model.zero + milliseconds(c.removalMs[i]) <= model.now;
      return announced;
    };
    const HMNotificationScan before = model.scanAt(model.zero);
    const HMNotificationScan after = HMWaitForProgress(ops, before);
    EXPECT_EQ(model.scansAtMs, c.scansAtMs);
    EXPECT_EQ(after.notifications.size(), c.left);
  }
}

}  // namespace

namespace {

// A scan can read a notification and then find its control gone (it left
// between the two reads): the notification is still on its way out, and
// the wait does not end on it.
TEST(VerificationWait, APressedNotificationStillShownIsWaitedFor) {
  struct Case {
    const char* name;
    bool pressedFor;  // the wait knows the notifications the presses were for
    std::vector<int> scansAtMs;
    size_t left;
  };
  const Case kCases[] = {
      {"shown after its control left: waited for", true, {50, 90}, 0},
      {"not known as pressed for: the first removal ends the wait", false, {50}, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ModelWait model;
    model.removalMs = {30, 70};
    std::vector<HMElementRef> elements;
    for (pid_t i = 0; i < 2; ++i) elements.push_back(HMElementRef::adopt(AXUIElementCreateApplication(910000 + i)));
    HMProgressWaitOperations ops = model.operations();
    ops.scan = [&] {
      HMNotificationScan scan = model.scanAt(model.now);
      model.scansAtMs.push_back(static_cast<int>(std::chrono::duration_cast<milliseconds>(model.now - model.zero).count()));
      for (HMScannedNotification& n : scan.notifications) n.element = elements[std::stoul(n.key.substr(1))];
      return scan;
    };
    if (c.pressedFor)
      for (const HMElementRef& e : elements) ops.pressedNotifications.push_back(e.get());
    const HMNotificationScan after = HMWaitForProgress(ops, model.scanAt(model.zero));
    EXPECT_EQ(model.scansAtMs, c.scansAtMs);
    EXPECT_EQ(after.notifications.size(), c.left);
  }
}

}  // namespace
