// The pass's own rules over a modelled Notification Center: the five
// endings, the credit rule and the drain decision.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "engine/DismissRun.h"
#include "engine/OverflowDrain.h"
#include "tests/support/TestSupport.h"

namespace {

// A list of notifications by snapshot; each has a behaviour when pressed.
struct ModelCenter {
  // late: answers 0, and the notification leaves only after the next scan.
  enum class Press { dismiss, noop, fail, late };
  // The snapshot string is the model's identity for a notification: std::erase takes out each
  // equal entry, so two notifications with the same snapshot would leave together.
  std::vector<std::string> present;
  // A snapshot without an entry is pressed as dismiss, so a test lists just the ones that behave
  // otherwise.
  std::map<std::string, Press> behaviour;
  // Called after every successful batch: may deliver new notifications.
  std::function<void(ModelCenter&)> afterBatch;
  int scans = 0;
  int batches = 0;
  int presses = 0;
  int nextId = 0;
  // Targets with an element of their own (one per snapshot), as a tree gives them.
  bool withElements = false;
  // Owns the elements and keeps them after their notification has left. Scans are compared by
  // element pointer, so one snapshot has to yield the same pointer in every scan.
  std::map<std::string, HMElementRef> elements;
  // Snapshots pressed as late. They stay in present until the next scan has listed them once more.
  std::vector<std::string> leaving;

  // Returns a borrowed pointer that the map keeps alive. The size is read after the insertion, so
  // the first snapshot gets process id 900001, the second 900002, and no two elements are equal.
  AXUIElementRef elementFor(const std::string& snapshot) {
    if (!withElements) return nullptr;
    auto [it, added] = elements.try_emplace(snapshot);
    if (added) it->second = HMElementRef::adopt(AXUIElementCreateApplication(900000 + static_cast<pid_t>(elements.size())));
    return it->second.get();
  }

  // Builds one target and one notification per present snapshot, in the same order.
  HMNotificationScan scan() {
    ++scans;
    HMNotificationScan scan;
    for (const auto& s : present) {
      scan.targets.emplace_back(elementFor(s), "AXPress", CGRectNull, 100, s, "model");
      scan.notifications.push_back(
          {HMElementRef::retain(elementFor(s)), HMProgressIdentityKeyForTarget(scan.targets.back()), true, ""});
      // The index is that of the notification just pushed. Without elements every key would be
      // null and all targets would share one entry, so the map is then left empty.
      if (withElements) scan.ownerOfTarget[elementFor(s)] = scan.notifications.size() - 1;
    }
    // Removal comes after the list is built: a late notification is in this scan's result and
    // missing from the next. Erasing first would make late look the same as dismiss.
    for (const auto& s : leaving) std::erase(present, s);
    leaving.clear();
    return scan;
  }
  // Presses each eligible target once. A failed press puts its key in keys and leaves it out of
  // the returned list; noop and late are returned as successes although the notification is still
  // present.
  HMTargetList batch(const HMTargetList& eligible, HMKeySet& keys) {
    ++batches;
    HMTargetList ok;
    for (const auto& t : eligible) {
      ++presses;
      // Asks count first because operator[] alone would add an entry for an unlisted snapshot.
      auto b = behaviour.count(t.snapshot()) ? behaviour[t.snapshot()] : Press::dismiss;
      if (b == Press::fail) {
        keys.insert(HMProgressIdentityKeyForTarget(t));
        continue;
      }
      ok.push_back(t);
      if (b == Press::dismiss) std::erase(present, t.snapshot());
      if (b == Press::late) leaving.push_back(t.snapshot());
    }
    // Runs after all presses, so what it delivers is first seen by the next scan and is never
    // pressed in this batch. A batch in which every press failed delivers nothing.
    if (!ok.empty() && afterBatch) afterBatch(*this);
    return ok;
  }
  // The callbacks hold a pointer to this model, which must outlive them. withElements has to be
  // set before this call, since the choice of removedCount is made here.
  HMPassOperations operations() {
    HMPassOperations ops;
    ops.scan = [this] { return scan(); };
    ops.batch = [this](const HMTargetList& e, HMKeySet& k) { return batch(e, k); };
    // No time passes in the model: the wait is a single scan, and that scan is also what lets the
    // late ones go.
    ops.waitForProgress = [this](const HMNotificationScan&, const HMTargetList&) { return scan(); };
    ops.maxAlertsPerApp = [](const HMNotificationScan& first) {
      return static_cast<int64_t>(first.targets.size());
    };
    ops.removedCount = HMConfirmedDismissedCount;
    // The model's elements belong to no process: gone is what the next scan lacks.
    if (withElements) {
      // Counts the notifications of the earlier scan whose element pointer is absent from the
      // later one. Newcomers don't offset removals: from a, b to b, new gives 1, though both scans
      // hold two.
      ops.removedCount = [](const HMNotificationScan& before, const HMNotificationScan& after) {
        int64_t removed = 0;
        for (const auto& n : before.notifications)
          removed += std::none_of(after.notifications.begin(), after.notifications.end(),
                                  [&](const HMScannedNotification& a) { return a.element.get() == n.element.get(); });
        return removed;
      };
    }
    return ops;
  }
};

class DismissPass : public ::testing::Test {
 protected:
  hmtest::ScratchEnv env;
};

TEST_F(DismissPass, FiveEndings) {
  using P = ModelCenter::Press;
  struct Case {
    const char* name;
    std::vector<std::string> present;
    std::map<std::string, P> behaviour;
    bool keepArriving;
    // Status, then the number dismissed, then the number left.
    HMDismissResult expected;
  };
  const Case kCases[] = {
      {"all gone after one batch", {"a", "b", "c"}, {}, false, {HMDismissStatusSuccess, 3, 0}},
      {"empty from the start", {}, {}, false, {HMDismissStatusNothing, 0, 0}},
      {"presses that change nothing become ineffective",
       {"a", "stuck"},
       {{"stuck", P::noop}},
       false,
       {HMDismissStatusFailed, 1, 1}},
      {"a batch without any success",
       {"x", "y"},
       {{"x", P::fail}, {"y", P::fail}},
       false,
       {HMDismissStatusFailed, 0, 2}},
      {"new ones keep arriving: stops after 64 iterations",
       {"n0"},
       {},
       true,
       {HMDismissStatusSuccess, 64, 1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ModelCenter nc;
    nc.present = c.present;
    nc.behaviour = c.behaviour;
    if (c.keepArriving) {
      // Each batch removes the one notification present and brings the next, n1 after n0 and so
      // on. After 64 batches 64 are dismissed and n64 is still there, hence the expected 64 and 1.
      nc.afterBatch = [](ModelCenter& m) { m.present.push_back("n" + std::to_string(++m.nextId)); };
    }
    // Starts at a value no scan can give, so the empty case, which expects 0, also proves that the
    // pass wrote it.
    int64_t maxAlerts = -1;
    EXPECT_EQ(HMRunDismissPass(nc.operations(), &maxAlerts), c.expected);
    // The figure comes from the first scan alone: the case with constant arrivals expects 1
    // although 64 are dismissed.
    EXPECT_EQ(maxAlerts, static_cast<int64_t>(c.present.size()));
    if (c.keepArriving) {
      EXPECT_EQ(nc.batches, 64);
    }
  }
}

TEST_F(DismissPass, NoopPressesAreNotTriedAgain) {
  ModelCenter nc;
  nc.present = {"stuck"};
  nc.behaviour = {{"stuck", ModelCenter::Press::noop}};
  // The press answers success but the next scan still shows the notification, so it counts as left
  // rather than dismissed. The null pointer shows that the alert count is optional.
  EXPECT_EQ(HMRunDismissPass(nc.operations(), nullptr), (HMDismissResult{HMDismissStatusFailed, 0, 1}));
  EXPECT_EQ(nc.batches, 1);
}

// A notification still shown after its press answered 0 is mostly one whose
// removal comes late: it is waited for before it is pressed again.
TEST_F(DismissPass, LateRemovalsAreNotPressedAgain) {
  using P = ModelCenter::Press;
  struct Case {
    const char* name;
    std::vector<std::string> present;
    std::map<std::string, P> behaviour;
    HMDismissResult expected;
    // The result alone would not reveal a needless second press, because the notification leaves
    // either way. For a and slow, two presses mean that slow was pressed once; a third would mean
    // the pass did not wait.
    int presses;
    bool oneArrives = false;  // a new notification after the first batch
  };
  const Case kCases[] = {
      {"late beside one on time", {"a", "slow"}, {{"slow", P::late}}, {HMDismissStatusSuccess, 2, 0}, 2},
      {"late beside two on time", {"a", "slow", "b"}, {{"slow", P::late}}, {HMDismissStatusSuccess, 3, 0}, 3},
      // The next batch presses only the newcomer.
      {"late while a new one arrives", {"a", "slow"}, {{"slow", P::late}}, {HMDismissStatusSuccess, 3, 0}, 3, true},
      // Pressed once more after its own wait, then given up as before.
      {"one that changes nothing", {"a", "stuck"}, {{"stuck", P::noop}}, {HMDismissStatusFailed, 1, 1}, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ModelCenter nc;
    nc.withElements = true;
    nc.present = c.present;
    nc.behaviour = c.behaviour;
    if (c.oneArrives) {
      nc.afterBatch = [](ModelCenter& m) {
        // batches is raised before this runs, so 1 is the first batch. Without the condition every
        // successful batch would bring another notification and the pass would go on to its
        // iteration bound.
        if (m.batches == 1) m.present.push_back("new");
      };
    }
    EXPECT_EQ(HMRunDismissPass(nc.operations(), nullptr), c.expected);
    EXPECT_EQ(nc.presses, c.presses);
  }
}

// A scan can read a notification and then find its control gone: when the
// wait ends on such a scan, the notification still leaving counts once the
// next look shows it gone; one never pressed for that leaves does not.
TEST_F(DismissPass, PressedOnesStillLeavingCountOnceGone) {
  struct Case {
    const char* name;
    bool unpressedLeaves;  // a notification without a control leaves meanwhile
  };
  const Case kCases[] = {
      {"the pressed one seen without its control", false},
      {"beside one without a control that leaves by itself", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ModelCenter nc;
    nc.withElements = true;
    nc.present = {"a", "b"};
    nc.behaviour = {{"b", ModelCenter::Press::late}};
    // Turns true once the first wait has taken its scan; from then on c is no longer listed.
    bool waited = false;
    HMPassOperations ops = nc.operations();
    // Adds c as a notification with no target and no owner entry, so the pass has nothing to press
    // for it.
    auto scan = [&] {
      HMNotificationScan s = nc.scan();
      if (c.unpressedLeaves && !waited)
        s.notifications.push_back({HMElementRef::retain(nc.elementFor("c")), "notification|c", false, ""});
      return s;
    };
    ops.scan = scan;
    ops.waitForProgress = [&](const HMNotificationScan&, const HMTargetList&) {
      // Scans before setting waited, so this result still holds c. Both b and c are then missing
      // from the following scan, which puts the pressed and the unpressed departure in the same
      // step.
      HMNotificationScan s = scan();
      waited = true;
      // Takes away b's target and, below, its owner entry, but leaves its notification: the scan
      // has read b and no longer finds its control.
      std::erase_if(s.targets, [](const HMDismissTarget& t) { return t.snapshot() == "b"; });
      s.ownerOfTarget.erase(nc.elementFor("b"));
      return s;
    };
    // The 2 are a and b in both cases. Counting c as well would give 3, and forgetting b would
    // give 1.
    EXPECT_EQ(HMRunDismissPass(ops, nullptr), (HMDismissResult{HMDismissStatusSuccess, 2, 0}));
    EXPECT_EQ(nc.presses, 2);
  }
}

TEST_F(DismissPass, CreditIsRemovedCountWhenNewOnesArrive) {
  // Before A B C, after B C D E: removed 1, difference -1, credit 1.
  ModelCenter nc;
  nc.present = {"A", "B", "C"};
  nc.behaviour = {{"B", ModelCenter::Press::fail}, {"C", ModelCenter::Press::fail}};
  // Happens once only: in the second batch D and E both fail, so no press succeeds and this is not
  // called again. The four left at the end are B, C, D and E.
  nc.afterBatch = [](ModelCenter& m) {
    m.present.push_back("D");
    m.present.push_back("E");
    m.behaviour["D"] = ModelCenter::Press::fail;
    m.behaviour["E"] = ModelCenter::Press::fail;
  };
  // B and C are ineffective now; D and E fail too: the pass ends failed with a fresh count.
  EXPECT_EQ(HMRunDismissPass(nc.operations(), nullptr), (HMDismissResult{HMDismissStatusFailed, 1, 4}));
}

TEST_F(DismissPass, ProgressStartsWithTheFirstScanCount) {
  std::vector<int64_t> reports;
  std::mutex m;
  // The handler refers to locals of this test, so it must be cleared before they go out of scope.
  HMSetProgressHandler([&](int64_t n) {
    std::lock_guard<std::mutex> lock(m);
    reports.push_back(n);
  });
  ModelCenter empty;
  HMRunDismissPass(empty.operations(), nullptr);
  ModelCenter two;
  two.present = {"a", "b"};
  HMRunDismissPass(two.operations(), nullptr);
  HMClearProgressHandler();
  // One report per pass, 0 for the empty model and 2 for the other. Dismissing the two adds no
  // further report.
  EXPECT_EQ(reports, (std::vector<int64_t>{0, 2}));
}

// Scans that cannot see: a hung Notification Center ends the pass failed
// with what was confirmed, and an empty scan whose reads failed never says
// "nothing" or counts as all cleared.
TEST_F(DismissPass, BlindScansNeverEndInNothingOrSuccess) {
  enum Blind { clear, readFailed, unresponsive };
  struct Case {
    const char* name;
    std::vector<std::string> present;
    // What the scans after the first press see: one entry per scan, the last repeats.
    std::vector<Blind> after;
    // The same kind of script for the scans made before any batch. An empty script means that
    // every scan is clear.
    std::vector<Blind> first;
    HMDismissResult expected;
  };
  const Case kCases[] = {
      {"empty with failed reads from the start", {}, {}, {readFailed}, {HMDismissStatusFailed, 0, 0}},
      {"empty, reads fail once, then a clean look",
       {},
       {},
       {readFailed, clear},
       {HMDismissStatusNothing, 0, 0}},
      {"all gone, but the reads keep failing",
       {"a", "b"},
       {readFailed},
       {clear},
       {HMDismissStatusFailed, 2, 0}},
      {"all gone, the second look reads everything",
       {"a", "b"},
       {readFailed, clear},
       {clear},
       {HMDismissStatusSuccess, 2, 0}},
      {"hangs after the first press", {"a", "b"}, {unresponsive}, {clear}, {HMDismissStatusFailed, 0, 2}},
      {"hangs from the start", {"a"}, {}, {unresponsive}, {HMDismissStatusFailed, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ModelCenter nc;
    nc.present = c.present;
    HMPassOperations ops = nc.operations();
    // Position in the script in use. The wait resets it, so the first scan after a batch reads
    // entry 0 of after, however many scans came before.
    size_t scans = 0;
    ops.scan = [&] {
      const std::vector<Blind>& script = nc.batches == 0 ? c.first : c.after;
      const Blind blind = script.empty() ? clear : script[std::min(scans++, script.size() - 1)];
      // The model is scanned even when the result is thrown away, so its state moves on as usual.
      // In the case that hangs after the first press both notifications are really gone, yet the
      // pass expects 0 dismissed and 2 left, because a scan that could not see confirms nothing.
      HMNotificationScan scan = nc.scan();
      if (blind == unresponsive) scan = HMNotificationScan{};
      scan.readFailed = blind == readFailed;
      scan.unresponsive = blind == unresponsive;
      return scan;
    };
    ops.waitForProgress = [&](const HMNotificationScan&, const HMTargetList&) {
      scans = 0;
      return ops.scan();
    };
    EXPECT_EQ(HMRunDismissPass(ops, nullptr), c.expected);
  }
}

// Notification Center lost after scans whose reads failed: what the pass
// saw and did not see leave still counts, not just what the last of them
// showed. Here d leaves at the first press, the others stay.
TEST_F(DismissPass, LostAfterScansThatMissedSomeCountsWhatWasSeen) {
  enum Lost { gone, hung };
  struct Case {
    const char* name;
    Lost lost;
    HMDismissStatus status;
  };
  const Case kCases[] = {
      {"it hangs", hung, HMDismissStatusFailed},
      {"it goes away", gone, HMDismissStatusNotificationCenterUnavailable},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ModelCenter nc;
    nc.withElements = true;
    nc.present = {"a", "b", "c", "d"};
    // d has no entry and so leaves when pressed; the other three answer success and stay.
    for (const char* s : {"a", "b", "c"}) nc.behaviour[s] = ModelCenter::Press::noop;
    HMPassOperations ops = nc.operations();
    // After the first press: one scan that reads everything, one that reads
    // nothing, then none can see.
    int after = 0;
    ops.scan = [&] {
      HMNotificationScan scan = nc.scan();
      // While no batch has run, the short circuit leaves the counter alone, so it counts only
      // scans after the press: 1 sees a, b and c, 2 fails its reads, and 3 onwards are hung or
      // gone.
      if (nc.batches == 0 || ++after == 1) return scan;
      scan = HMNotificationScan{};
      if (after == 2)
        scan.readFailed = true;
      else if (c.lost == hung)
        scan.unresponsive = true;
      else
        scan.applicationGone = true;
      return scan;
    };
    ops.waitForProgress = [&](const HMNotificationScan&, const HMTargetList&) { return ops.scan(); };
    // A scan that read nothing confirms nothing gone.
    const auto removed = ops.removedCount;
    // Calls the copy taken above, since going through ops here would call this same function
    // again. Without the readFailed test the empty scan would make a, b and c look removed.
    ops.removedCount = [&](const HMNotificationScan& before, const HMNotificationScan& later) {
      return later.readFailed ? 0 : removed(before, later);
    };
    // d is the 1 and a, b and c are the 3, both known from the first scan after the press although
    // the later ones were empty.
    EXPECT_EQ(HMRunDismissPass(ops, nullptr), (HMDismissResult{c.status, 1, 3}));
  }
}

TEST(OverflowDrainRule, DrainsAfterSuccessAtTwentyUntilTheBound) {
  using std::chrono::seconds;
  struct Case {
    const char* name;
    int64_t status;
    int64_t maxAlerts;
    // Restarts already made. With 29 another may follow, with 30 the bound is reached; sixty
    // seconds of draining is likewise already over the limit.
    int64_t drains;
    std::chrono::steady_clock::duration drainingFor;
    HMDrainStep step;
  };
  // Status and alert count decide before the bounds do: with 3 alerts after 30 restarts and
  // seventy seconds the step is done, not bounded.
  const Case kCases[] = {
      {"20 after success", HMDismissStatusSuccess, 20, 0, seconds(0), HMDrainStep::drain},
      {"19 after success", HMDismissStatusSuccess, 19, 0, seconds(0), HMDrainStep::done},
      {"after nothing", HMDismissStatusNothing, 40, 0, seconds(0), HMDrainStep::done},
      {"after failed", HMDismissStatusFailed, 40, 0, seconds(0), HMDrainStep::done},
      {"a restart still showing twenty", HMDismissStatusSuccess, 20, 1, seconds(2), HMDrainStep::drain},
      {"a restart showing nineteen", HMDismissStatusSuccess, 19, 5, seconds(9), HMDrainStep::done},
      {"the 30th restart still at twenty", HMDismissStatusSuccess, 20, 29, seconds(40), HMDrainStep::drain},
      {"thirty restarts", HMDismissStatusSuccess, 20, 30, seconds(40), HMDrainStep::bounded},
      {"sixty seconds", HMDismissStatusSuccess, 20, 3, seconds(60), HMDrainStep::bounded},
      {"the bound says nothing once under twenty", HMDismissStatusSuccess, 3, 30, seconds(70),
       HMDrainStep::done},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMNextDrainStep(c.status, c.maxAlerts, c.drains, c.drainingFor), c.step);
    // This function takes no elapsed time, so it is compared with a step at zero duration. In the
    // sixty seconds case the step above is bounded, while here both sides are true.
    EXPECT_EQ(HMShouldRunOverflowDrain(c.status, c.maxAlerts, c.drains),
              HMNextDrainStep(c.status, c.maxAlerts, c.drains, {}) == HMDrainStep::drain);
  }
}

TEST(OverflowDrainRule, MergesTheDrainsOutcome) {
  struct Case {
    const char* name;
    HMDismissResult drain;
    HMDismissResult merged;
  };
  // The first pass has 20 dismissed and none left. Dismissed counts add up, 20 and 5 giving 25,
  // what is left is the drain's figure, and a drain that found nothing keeps the first success.
  const HMDismissResult first{HMDismissStatusSuccess, 20, 0};
  const Case kCases[] = {
      {"drain cleared the rest", {HMDismissStatusSuccess, 5, 0}, {HMDismissStatusSuccess, 25, 0}},
      {"drain left some", {HMDismissStatusSuccess, 3, 2}, {HMDismissStatusSuccess, 23, 2}},
      {"drain failed", {HMDismissStatusFailed, 1, 4}, {HMDismissStatusFailed, 21, 4}},
      {"drain found nothing", {HMDismissStatusNothing, 0, 0}, {HMDismissStatusSuccess, 20, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMMergeDrainOutcome(first, c.drain), c.merged);
  }
}

TEST(OverflowDrainWait, ReturnsAtTheFirstRepeatedCount) {
  struct Case {
    const char* name;
    std::vector<int64_t> counts;
    int64_t result;
    size_t polls;
  };
  std::vector<int64_t> neverRepeats;
  // Gives 1, 3, 5 up to 31, sixteen different values. A seventeenth poll would read 31 again and
  // end on a repeat, so the expected 16 polls show that the limit stopped the wait.
  for (int i = 0; i < 16; ++i) neverRepeats.push_back(i * 2 + 1);
  // A repeated zero is stable too, so 0 0 ends at the second poll and never reaches the 5.
  const Case kCases[] = {
      {"0 12 30 30", {0, 12, 30, 30, 99}, 30, 4},
      {"0 0", {0, 0, 5}, 0, 2},
      {"never repeats", neverRepeats, 31, 16},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    size_t polls = 0;
    std::vector<int64_t> reports;
    HMSetProgressHandler([&](int64_t n) { reports.push_back(n); });
    const int64_t result =
        HMWaitForStableCount([&] { return c.counts[std::min(polls++, c.counts.size() - 1)]; },
                             std::chrono::milliseconds(1), kHMRepresentPolls);
    HMClearProgressHandler();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(polls, c.polls);
    // Each poll reports its count, including the repeated one that ends the wait.
    EXPECT_EQ(reports.size(), c.polls);
  }
}

// The restarted Notification Center's announcements on a modelled clock.
TEST(OverflowDrainWait, CountsOnceAnnouncementsAreQuiet) {
  using Clock = HMQuietCountOperations::Clock;
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    std::vector<int> eventsMs;
    // Modelled time of the count. The quiet period is 300 ms: events at 100 and 200 give 200 + 300
    // = 500. The first announcement gets twice that, so one at 450 is still awaited and gives 750.
    int countedAtMs;
  };
  std::vector<int> endless;
  // Gaps of 200 ms are shorter than the quiet period, and the last event, at 5900, lies past the
  // 4800 ms bound, so quiet never comes before it.
  for (int ms = 100; ms < 6000; ms += 200) endless.push_back(ms);
  const Case kCases[] = {
      {"nothing announced: twice the quiet period", {}, 600},
      {"groups at 0.1 and 0.2 s: a quiet period after the last", {100, 200}, 500},
      {"a first group later than one quiet period", {450}, 750},
      {"announcements that never stop: the bound", endless, 4800},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // An hour past the epoch, so the start differs from a default time point.
    const Clock::time_point zero = Clock::time_point() + std::chrono::hours(1);
    Clock::time_point now = zero;
    // Running total of the announcements up to and including t, the same kind of number the wait
    // receives as seen.
    auto eventsBy = [&](Clock::time_point t) {
      return static_cast<uint64_t>(std::count_if(c.eventsMs.begin(), c.eventsMs.end(),
                                                 [&](int ms) { return zero + milliseconds(ms) <= t; }));
    };
    std::vector<int> countsAtMs;
    HMQuietCountOperations ops;
    ops.now = [&] { return now; };
    ops.count = [&] {
      countsAtMs.push_back(static_cast<int>(std::chrono::duration_cast<milliseconds>(now - zero).count()));
      return int64_t{7};
    };
    // Returns at once if more has been announced than the caller has seen. Otherwise it moves the
    // clock to the next event or to the deadline, whichever is earlier, so no real time is spent.
    ops.waitForEvents = [&](uint64_t seen, Clock::time_point until) {
      if (eventsBy(now) > seen) return eventsBy(now);
      Clock::time_point next = until;
      for (int ms : c.eventsMs) {
        const Clock::time_point t = zero + milliseconds(ms);
        if (t > now && t < next) next = t;
      }
      // Keeps the clock from running backwards when the deadline has already passed.
      now = std::max(now, next);
      return eventsBy(now);
    };
    std::vector<int64_t> reports;
    HMSetProgressHandler([&](int64_t n) { reports.push_back(n); });
    const int64_t result =
        HMWaitForQuietCount(ops, kHMRepresentQuietPeriod, kHMRepresentPollInterval * kHMRepresentPolls);
    HMClearProgressHandler();
    EXPECT_EQ(result, 7);
    // A vector with one entry also proves that the count was taken just once, after the waiting
    // and not during it.
    EXPECT_EQ(countsAtMs, std::vector<int>{c.countedAtMs});
    EXPECT_EQ(reports, std::vector<int64_t>{7});
  }
}

}  // namespace
