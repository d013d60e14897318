#include "engine/DismissRun.h"

#include <algorithm>
#include <future>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "ax/AXHelpers.h"
#include "engine/Cancellation.h"
#include "engine/DismissBatch.h"
#include "engine/GroupPresses.h"
#include "engine/NotificationCenterApplication.h"
#include "engine/OverflowDrain.h"
#include "engine/Parallel.h"
#include "engine/RunObserver.h"
#include "logs/Log.h"
#include "logs/StatePaths.h"

namespace {

// Reads of a vanished target that could not complete are tried this often:
// one that never answers is taken for alive, and its dismissal goes uncounted.
constexpr int kGoneChecks = 8;
// What is left is counted once, at the end of a run whose scan missed some:
// reads are tried until they tell an element gone or there, so that one that
// left is not counted and one still there is.
constexpr int kLeftChecks = 256;
constexpr size_t kGoneReaders = 16;
constexpr std::chrono::milliseconds kCancellationSlice{50};

// The targets of list whose element is one of pressed's (or is not, with among false).
HMTargetList targetsAmong(const HMTargetList& list, const HMTargetList& pressed, bool among) {
  std::unordered_set<AXUIElementRef> elements;
  for (const HMDismissTarget& target : pressed)
    if (target.element()) elements.insert(target.element());
  HMTargetList kept;
  for (const HMDismissTarget& target : list)
    if ((target.element() && elements.count(target.element())) == among) kept.push_back(target);
  return kept;
}

// scan with only the notifications keep holds, its flags unchanged.
HMNotificationScan notificationsOnly(const HMNotificationScan& scan,
                                     const std::function<bool(AXUIElementRef)>& keep) {
  HMNotificationScan kept;
  kept.applicationGone = scan.applicationGone;
  kept.accessDenied = scan.accessDenied;
  kept.unresponsive = scan.unresponsive;
  kept.readFailed = scan.readFailed;
  for (const HMScannedNotification& n : scan.notifications)
    if (keep(n.element.get())) kept.notifications.push_back(n);
  return kept;
}

// How many of the notifications leaving (pressed for, and still shown in
// before) are gone by after; the others of before are no part of it.
// withoutElement: whether records without an element (built without a
// tree), which cannot be told apart, are weighed as pressed for.
int64_t leftAmong(const HMPassOperations& ops, const HMNotificationScan& before, const HMNotificationScan& after,
                  const std::unordered_set<AXUIElementRef>& pressedFor, bool withoutElement) {
  if (pressedFor.empty() && !withoutElement) return 0;
  auto pressed = [&](AXUIElementRef e) { return e ? pressedFor.count(e) > 0 : withoutElement; };
  std::unordered_set<AXUIElementRef> others;
  for (const HMScannedNotification& n : before.notifications)
    if (!pressed(n.element.get())) others.insert(n.element.get());
  return ops.removedCount(notificationsOnly(before, pressed),
                          notificationsOnly(after, [&](AXUIElementRef e) { return !e || !others.count(e); }));
}

int64_t leftSince(const HMPassOperations& ops, const HMNotificationScan& before, const HMNotificationScan& after,
                  const std::vector<HMElementRef>& leaving) {
  if (leaving.empty()) return 0;
  std::unordered_set<AXUIElementRef> pressedFor;
  for (const HMElementRef& element : leaving) pressedFor.insert(element.get());
  return leftAmong(ops, before, after, pressedFor, false);
}

HMDismissResult outcome(HMDismissStatus status, int64_t dismissed, int64_t remaining) {
  return HMDismissResult{status, dismissed, remaining};
}

// One drain: the restart, the wait for what the new instance presents and
// a pass over it.
struct DrainRound {
  // The pass's outcome, or none when it could not be judged (restart
  // failed, no root element).
  std::optional<HMDismissResult> result;
  int64_t maxAlertsPerApp = 0;  // of the pass's first scan
  int64_t presented = 0;
  std::optional<HMRunningApplication> center;  // the new instance
};

DrainRound runOverflowDrain(const HMRunningApplication& notificationCenter, int64_t drain) {
  DrainRound round;
  const pid_t newPid =
      HMRestartNotificationCenter(notificationCenter.processIdentifier(), notificationCenter);
  if (newPid < 1) {
    HMAppendDiagnostics("overflow drain restart failed drain=%ld", drain);
    return round;
  }
  round.center = HMRunningApplicationWithProcessIdentifier(newPid);
  HMElementRef root = HMApplicationElement(newPid);
  if (!root) return round;
  round.presented = HMWaitForRepresentedAlerts(root.get());
  HMAppendDiagnostics("overflow drain=%ld newPid=%d presented=%ld", drain, newPid, round.presented);
  if (round.presented < 1) {
    round.result = outcome(HMDismissStatusNothing, 0, 0);
    return round;
  }
  round.result = HMRunDirectDismiss(root.get(), &round.maxAlertsPerApp);
  return round;
}

// The notification elements a pass has seen, each with the count it stood
// for when last seen (a stack, what it held): when a scan shows none but its
// reads failed, those still there are what is left.
class SeenNotifications {
 public:
  void learn(const HMNotificationScan& scan) {
    for (const HMScannedNotification& n : scan.notifications) {
      if (!n.element) continue;
      auto [it, added] = ids_.try_emplace(n.element.get(), known_.size());
      if (added) known_.emplace_back(n.element, n.count);
      else known_[it->second].second = n.count;
    }
    // As last seen: a stack and its members never both count.
    for (const HMElementRef& element : scan.countedWithin) {
      if (auto it = ids_.find(element.get()); it != ids_.end()) known_[it->second].second = 0;
    }
  }

  // One taken for alive because its reads failed, or still on its way out,
  // may be one already counted as dismissed: what was seen, less what left,
  // bounds what is left of it.
  int64_t stillThere(int64_t dismissed) const {
    std::vector<int64_t> alive(known_.size(), 0);
    HMParallelFor(known_.size(), kGoneReaders, [&](size_t i) {
      alive[i] = HMElementIsGone(known_[i].first.get(), kLeftChecks) ? 0 : known_[i].second;
    });
    int64_t count = 0;
    for (int64_t a : alive) count += a;
    return std::min(count, std::max<int64_t>(0, total() - dismissed));
  }

  // What those of pressedFor that are gone by now stood for when last seen;
  // reads are tried until they tell, as a failed one hides a removal.
  int64_t goneAmong(const std::unordered_set<AXUIElementRef>& pressedFor) const {
    std::vector<int64_t> gone(known_.size(), 0);
    HMParallelFor(known_.size(), kGoneReaders, [&](size_t i) {
      if (!pressedFor.count(known_[i].first.get())) return;
      gone[i] = HMElementIsGone(known_[i].first.get(), kLeftChecks) ? known_[i].second : 0;
    });
    int64_t count = 0;
    for (int64_t g : gone) count += g;
    return count;
  }

  size_t size() const { return known_.size(); }
  // What the seen ones stood for, all told.
  int64_t total() const {
    int64_t count = 0;
    for (const auto& entry : known_) count += entry.second;
    return count;
  }

 private:
  std::vector<std::pair<HMElementRef, int64_t>> known_;
  std::unordered_map<AXUIElementRef, size_t> ids_;
};

// Presses that start while the first scan goes on, once what is pressed
// first is settled; the first batch takes them in.
struct EarlyPresses {
  HMTargetList pressing;
  HMKeySet keys;
  std::future<HMTargetList> succeeded;
};

// What one pass carries from step to step.
struct Pass {
  explicit Pass(const HMPassOperations& operations) : ops(operations) {}
  const HMPassOperations& ops;
  HMKeySet keys;
  int64_t dismissed = 0;
  // Shown by the last scan that could see, and whether it read everything.
  int64_t lastSeen = 0;
  bool lastSawAll = true;
  SeenNotifications seen;
  // Every notification a press that answered 0 was for.
  std::unordered_set<AXUIElementRef> pressedFor;
  // The last scan could not see (the process went, hangs, or access ended).
  bool lost = false;
  // The presses of the last batch that answered 0, and the notifications they were for.
  HMTargetList lastPressed;
  std::vector<HMElementRef> lastPressedFor;
  EarlyPresses early;
};

using Ending = std::optional<HMDismissResult>;

int64_t shown(const HMNotificationScan& scan) { return HMShownNotificationCount(scan); }

bool blind(const HMNotificationScan& scan) { return scan.applicationGone || scan.accessDenied || scan.unresponsive; }

// A Notification Center that went away or hangs, or a permission withdrawn,
// ends the pass with what was confirmed before; the last scan that could see
// tells what was left, or when it missed some, what the pass saw and did
// not see leave (nothing can be read now). A scan that sees is learnt from.
Ending lostOrLearnt(Pass& pass, const HMNotificationScan& scan) {
  if (!blind(scan)) {
    pass.lastSeen = shown(scan);
    pass.lastSawAll = !scan.readFailed && !scan.visitLimitReached;
    pass.seen.learn(scan);
    return std::nullopt;
  }
  pass.lost = true;
  HMAppendDiagnostics("notification center lost gone=%@ denied=%@ unresponsive=%@ dismissed=%ld",
                      scan.applicationGone ? "true" : "false", scan.accessDenied ? "true" : "false",
                      scan.unresponsive ? "true" : "false", pass.dismissed);
  const HMDismissStatus status = scan.applicationGone ? HMDismissStatusNotificationCenterUnavailable
                                 : scan.accessDenied  ? HMDismissStatusAccessDenied
                                                      : HMDismissStatusFailed;
  const int64_t left =
      pass.lastSawAll ? pass.lastSeen
                      : std::max(pass.lastSeen, std::max<int64_t>(0, pass.seen.total() - pass.dismissed));
  return outcome(status, pass.dismissed, left);
}

// What a scan leaves: what it shows when it read everything; otherwise at
// least what the pass saw and cannot tell gone, as it may have hidden them.
int64_t leftBy(const Pass& pass, const HMNotificationScan& scan) {
  if (!scan.readFailed && !scan.visitLimitReached) return shown(scan);
  // Past the visit limit a notification is told by its subrole alone.
  std::vector<char> beyond(scan.unvisited.size(), 0);
  HMParallelFor(scan.unvisited.size(), kGoneReaders, [&](size_t i) {
    beyond[i] = HMIsNotificationSubrole(HMStringAttribute(scan.unvisited[i].get(), "AXSubrole").value_or(""));
  });
  const auto pastLimit = static_cast<int64_t>(std::count(beyond.begin(), beyond.end(), 1));
  const int64_t counted = std::max(shown(scan), pass.seen.stillThere(pass.dismissed)) + pastLimit;
  HMAppendDiagnostics(
      "remaining counted from what the pass saw known=%lu shown=%ld beyondVisitLimit=%ld remaining=%ld",
      pass.seen.size(), shown(scan), pastLimit, counted);
  return counted;
}

// Nothing is left only when a scan that read everything shows nothing:
// reads that failed may have hidden notifications that are still there.
HMDismissResult emptied(const Pass& pass, const HMNotificationScan& scan) {
  if (scan.readFailed) {
    HMAppendDiagnostics("no notification seen but reads failed dismissed=%ld", pass.dismissed);
    return outcome(HMDismissStatusFailed, pass.dismissed, leftBy(pass, scan));
  }
  return outcome(pass.dismissed > 0 ? HMDismissStatusSuccess : HMDismissStatusNothing, pass.dismissed, 0);
}

// A cancelled run reads and presses nothing more: what is not confirmed
// gone counts as remaining.
HMDismissResult cancelled(const Pass& pass, int64_t iteration, int64_t remaining) {
  HMAppendDiagnostics("run cancelled iteration=%ld dismissed=%ld remaining=%ld", iteration, pass.dismissed,
                      remaining);
  return outcome(HMDismissStatusFailed, pass.dismissed, remaining);
}

// Controls of groups already gone are nothing to press.
bool nothingToPress(const HMNotificationScan& scan) { return HMGroupFirstTargets(scan, scan.targets).empty(); }

void startEarlyPresses(Pass& pass, const HMNotificationScan& partial) {
  EarlyPresses& early = pass.early;
  early.pressing = HMGroupFirstTargets(partial, HMSortedTargets(partial.targets));
  if (early.pressing.empty()) return;
  HMReportProgress(static_cast<int64_t>(partial.targets.size()));
  HMAppendDiagnostics("presses start while the scan goes on pressing=%lu", early.pressing.size());
  if (pass.ops.batchStarts) pass.ops.batchStarts();
  early.succeeded = std::async(std::launch::async, [&ops = pass.ops, &keys = early.keys, pressing = early.pressing] {
    return ops.batch(pressing, keys);
  });
}

HMNotificationScan firstScan(Pass& pass) {
  const HMPassOperations& ops = pass.ops;
  HMNotificationScan scan = ops.settlingScan
                                ? ops.settlingScan([&pass](const HMNotificationScan& partial) {
                                    startEarlyPresses(pass, partial);
                                  })
                                : ops.scan();
  if (!pass.early.succeeded.valid()) HMReportProgress(static_cast<int64_t>(scan.targets.size()));
  return scan;
}

// When the current scan offers nothing to press, looks again: a failed
// read can hide a notification from one scan, and looking costs little when
// there is nothing to see. The pass's end, unless a look found something to press.
Ending lookAgain(Pass& pass, HMNotificationScan& current) {
  for (int look = 0; look < kHMEmptyScanLooks; ++look) {
    HMNotificationScan fresh = pass.ops.scan();
    if (Ending ended = lostOrLearnt(pass, fresh)) return ended;
    // Pressed ones still leaving when the last wait ended count once gone.
    pass.dismissed += leftSince(pass.ops, current, fresh, pass.lastPressedFor);
    current = std::move(fresh);
    if (!nothingToPress(current) || !current.notifications.empty() || !current.readFailed) break;
  }
  if (!nothingToPress(current)) return std::nullopt;
  if (current.notifications.empty()) return emptied(pass, current);
  // Notifications whose controls no word list knows are still there.
  HMAppendDiagnostics("notifications without a known control remaining=%ld", shown(current));
  return outcome(HMDismissStatusFailed, pass.dismissed, leftBy(pass, current));
}

// Pressed in the last batch and still shown: on a loaded system their
// removal can come later than the wait expected, and a second press would
// be one for nothing. They wait for this batch's other presses (they leave
// pressing) or, when there are none, for a wait of their own, after which
// the next iteration starts (late is then true).
Ending holdLatePresses(Pass& pass, HMNotificationScan& current, HMTargetList& pressing, bool& late) {
  late = false;
  const HMTargetList still = targetsAmong(pressing, pass.lastPressed, true);
  if (still.empty()) return std::nullopt;
  pass.lastPressed.clear();
  if (still.size() < pressing.size()) {
    HMAppendDiagnostics("pressed ones still shown wait count=%lu", still.size());
    pressing = targetsAmong(pressing, still, false);
    return std::nullopt;
  }
  late = true;
  HMAppendDiagnostics("waiting for pressed ones still shown count=%lu", still.size());
  HMNotificationScan after = pass.ops.waitForProgress(current, still);
  if (Ending ended = lostOrLearnt(pass, after)) return ended;
  const int64_t removed = leftAmong(pass.ops, current, after, pass.pressedFor, true);
  pass.dismissed += removed;
  if (removed > 0) {
    HMAppendDiagnostics("batch progress before=%lu after=%lu removed=%ld", current.notifications.size(),
                        after.notifications.size(), removed);
  }
  current = std::move(after);
  return std::nullopt;
}

// Presses the batch; the first one takes in the presses that started early.
HMTargetList pressBatch(Pass& pass, const HMTargetList& pressing) {
  const HMPassOperations& ops = pass.ops;
  if (!pass.early.succeeded.valid()) {
    if (ops.batchStarts) ops.batchStarts();
    return ops.batch(pressing, pass.keys);
  }
  HMTargetList succeeded = pass.early.succeeded.get();
  pass.keys.insert(pass.early.keys.begin(), pass.early.keys.end());
  // What the whole scan adds to the presses that started early.
  if (const HMTargetList rest = targetsAmong(pressing, pass.early.pressing, false); !rest.empty()) {
    const HMTargetList more = ops.batch(rest, pass.keys);
    succeeded.insert(succeeded.end(), more.begin(), more.end());
  }
  return succeeded;
}

// No press answered 0. Presses fail on notifications that left meanwhile:
// those count. Group controls that refused leave their members' own
// controls to try (the failed ones are in keys now); otherwise the pass ends.
Ending afterFailedBatch(Pass& pass, HMNotificationScan& current, bool groupsPressed) {
  HMNotificationScan fresh = pass.ops.scan();
  if (Ending ended = lostOrLearnt(pass, fresh)) return ended;
  pass.dismissed += pass.ops.removedCount(current, fresh);
  if (fresh.targets.empty() && fresh.notifications.empty()) return emptied(pass, fresh);
  if (groupsPressed) {
    HMAppendDiagnostics("group controls failed remaining=%ld", shown(fresh));
    current = std::move(fresh);
    return std::nullopt;
  }
  HMAppendDiagnostics("batch had no successful actions remaining=%ld", shown(fresh));
  return outcome(HMDismissStatusFailed, pass.dismissed, leftBy(pass, fresh));
}

// Waits for what the batch's presses removed and counts it; presses that
// changed nothing become ineffective.
Ending verifyBatch(Pass& pass, HMNotificationScan& current, const HMTargetList& succeeded, int64_t iteration) {
  const HMPassOperations& ops = pass.ops;
  std::vector<HMElementRef> pressedFor = HMNotificationsPressedFor(current, succeeded);
  for (const HMElementRef& element : pressedFor) pass.pressedFor.insert(element.get());
  HMNotificationScan after = ops.waitForProgress(current, succeeded);
  if (Ending ended = lostOrLearnt(pass, after)) return ended;
  // Only what a press was for: one that left by itself (a banner timing out) was not cleared.
  const int64_t removed = leftAmong(ops, current, after, pass.pressedFor, true);
  if (HMDismissRunsCancelled()) {
    pass.dismissed += removed;
    return cancelled(pass, iteration, shown(current) - removed);
  }
  // A group control that left members behind is not pressed again: their own controls are.
  for (const HMDismissTarget& group : HMGroupControlsThatLeftMembers(current, succeeded, after)) {
    HMAppendDiagnostics("group control left members snapshot=%@", group.snapshot());
    pass.keys.insert(HMProgressIdentityKeyForTarget(group));
  }
  if (removed == 0 && shown(after) >= shown(current)) {
    for (const HMDismissTarget& target : succeeded) pass.keys.insert(HMProgressIdentityKeyForTarget(target));
    HMAppendDiagnostics("batch made no observable progress attempted=%lu remaining=%lu", succeeded.size(),
                        after.notifications.size());
    current = ops.scan();
    if (HMDismissRunsCancelled()) return cancelled(pass, iteration, shown(after));
    return lostOrLearnt(pass, current);
  }
  pass.dismissed += removed;
  HMAppendDiagnostics("batch progress before=%lu after=%lu removed=%ld", current.notifications.size(),
                      after.notifications.size(), removed);
  pass.lastPressedFor = std::move(pressedFor);
  current = std::move(after);
  pass.lastPressed = succeeded;
  return std::nullopt;
}

// One iteration: order, filter, press and verify. The pass's end, or
// nothing with current the next iteration's scan.
Ending iterate(Pass& pass, HMNotificationScan& current, int64_t iteration) {
  const HMPassOperations& ops = pass.ops;
  if (HMDismissRunsCancelled()) return cancelled(pass, iteration, shown(current));
  if (iteration == kHMPassIterationLimit) {
    const HMNotificationScan last = ops.scan();
    if (Ending ended = lostOrLearnt(pass, last)) return ended;
    return outcome(HMDismissStatusSuccess, pass.dismissed, leftBy(pass, last));
  }
  if (nothingToPress(current)) {
    if (Ending ended = lookAgain(pass, current)) return ended;
  }
  const HMTargetList sorted = HMSortedTargets(current.targets);
  const HMTargetList eligible = HMTargetsExcludingKeys(sorted, pass.keys);
  HMAppendDiagnostics("attempt iteration=%ld targetCount=%lu eligible=%lu top=%@", iteration, sorted.size(),
                      eligible.size(), HMTopCandidateSummary(eligible.empty() ? sorted : eligible));
  // One press per group where a control clears a whole group; its members wait.
  HMTargetList pressing = HMGroupFirstTargets(current, eligible);
  if (pressing.size() != eligible.size()) {
    HMAppendDiagnostics("group presses pressing=%lu held=%lu", pressing.size(), eligible.size() - pressing.size());
  }
  if (pressing.empty()) {
    HMAppendDiagnostics("aborting because all remaining targets were previously ineffective remaining=%ld",
                        shown(current));
    return outcome(HMDismissStatusFailed, pass.dismissed, leftBy(pass, current));
  }
  bool late = false;
  if (Ending ended = holdLatePresses(pass, current, pressing, late); ended || late) return ended;
  const HMTargetList succeeded = pressBatch(pass, pressing);
  pass.lastPressed.clear();
  pass.lastPressedFor.clear();
  if (HMDismissRunsCancelled()) return cancelled(pass, iteration, shown(current));
  if (succeeded.empty()) return afterFailedBatch(pass, current, pressing.size() < eligible.size());
  return verifyBatch(pass, current, succeeded, iteration);
}

// Under failing reads a pressed notification can leave between two scans
// that both miss it, or be seen out only by a later re-read: each one
// pressed for and gone by the end counts, once. Nothing is read once the
// run is cancelled or Notification Center is lost.
HMDismissResult credited(const Pass& pass, HMDismissResult result) {
  if (pass.lost || pass.pressedFor.empty() || HMDismissRunsCancelled()) return result;
  const int64_t gone = pass.seen.goneAmong(pass.pressedFor);
  if (gone <= result.dismissed) return result;
  HMAppendDiagnostics("pressed for and gone by the end counted=%ld gone=%ld", result.dismissed, gone);
  result.dismissed = gone;
  if (result.status == HMDismissStatusNothing) result.status = HMDismissStatusSuccess;
  return result;
}

}  // namespace

HMDismissResult HMRunDismissPass(const HMPassOperations& ops, int64_t* maxAlertsPerApp) {
  Pass pass(ops);
  HMNotificationScan current = firstScan(pass);
  if (maxAlertsPerApp) *maxAlertsPerApp = ops.maxAlertsPerApp(current);
  if (Ending ended = lostOrLearnt(pass, current)) return *ended;
  for (int64_t iteration = 0;; ++iteration)
    if (Ending ended = iterate(pass, current, iteration)) return credited(pass, *ended);
}

int64_t HMConfirmedDismissedCount(const HMNotificationScan& before, const HMNotificationScan& after) {
  // Every element of a process that went away reads as gone; one that hangs
  // confirms nothing.
  if (after.applicationGone || after.accessDenied || after.unresponsive) return 0;
  // A notification whose element both scans saw is still there, whatever
  // its texts read this time (a failed read changes its key): only elements
  // that left or came are weighed against each other per key.
  std::unordered_set<AXUIElementRef> inBefore;
  std::unordered_set<AXUIElementRef> inAfter;
  for (const HMScannedNotification& n : before.notifications)
    if (n.element) inBefore.insert(n.element.get());
  for (const HMScannedNotification& n : after.notifications)
    if (n.element) inAfter.insert(n.element.get());
  // Counted per notification: a stack stands for what it holds.
  std::unordered_map<std::string, int64_t> left;
  for (const HMScannedNotification& n : after.notifications) {
    if (n.element && inBefore.count(n.element.get())) continue;
    left[HMLowercase(n.key)] += n.count;
  }
  struct Gone {
    std::vector<AXUIElementRef> elements;
    std::vector<int64_t> counts;
    int64_t total = 0;
  };
  std::unordered_map<std::string, Gone> gone;
  std::vector<std::string> order;
  for (const HMScannedNotification& n : before.notifications) {
    if (n.element && inAfter.count(n.element.get())) continue;
    auto [it, added] = gone.try_emplace(HMLowercase(n.key));
    if (added) order.push_back(it->first);
    it->second.elements.push_back(n.element.get());
    it->second.counts.push_back(n.count);
    it->second.total += n.count;
  }
  // Only keys with fewer notifications than before need their elements read.
  std::vector<AXUIElementRef> checked;
  std::vector<std::pair<std::string, int64_t>> surplus;
  for (const std::string& key : order) {
    const Gone& entry = gone[key];
    const int64_t fewer = entry.total - left[key];
    if (fewer <= 0) continue;
    surplus.emplace_back(key, fewer);
    checked.insert(checked.end(), entry.elements.begin(), entry.elements.end());
  }
  std::vector<char> isGone(checked.size(), 0);
  HMParallelFor(checked.size(), kGoneReaders, [&](size_t i) {
    // Once the run is cancelled nothing more is read: unconfirmed counts as alive.
    isGone[i] = !HMDismissRunsCancelled() && HMElementIsGone(checked[i], kGoneChecks);
  });
  int64_t credit = 0;
  size_t next = 0;
  for (const auto& [key, fewer] : surplus) {
    const Gone& entry = gone[key];
    int64_t goneHere = 0;
    for (size_t i = 0; i < entry.elements.size(); ++i) goneHere += isGone[next++] ? entry.counts[i] : 0;
    credit += std::min(fewer, goneHere);
  }
  return credit;
}

HMDismissResult HMRunDirectDismiss(AXUIElementRef application, int64_t* maxAlertsPerApp) {
  // Watched for the whole pass, so that removals during a batch count too.
  HMRunObserver observer(HMElementProcessIdentifier(application));
  uint64_t eventsAtBatch = 0;
  HMRunObserver::Clock::time_point batchStartedAt;
  HMPassOperations ops;
  ops.scan = [application] { return HMScanNotificationCenter(application); };
  ops.settlingScan = [application](const HMSettledScan& settled) {
    return HMScanNotificationCenter(application, settled);
  };
  ops.batch = [](const HMTargetList& eligible, HMKeySet& keys) { return HMRunDismissBatch(eligible, keys); };
  ops.batchStarts = [&] {
    observer.mark();
    eventsAtBatch = observer.events();
    batchStartedAt = HMRunObserver::Clock::now();
  };
  ops.waitForProgress = [&](const HMNotificationScan& before, const HMTargetList& pressed) {
    return HMWaitForBatchProgress(application, before, observer.watching() ? &observer : nullptr,
                                  eventsAtBatch, pressed, batchStartedAt);
  };
  ops.maxAlertsPerApp = [](const HMNotificationScan& firstScan) {
    return HMMaxNotificationsPerApp(firstScan);
  };
  ops.removedCount = HMConfirmedDismissedCount;
  return HMRunDismissPass(ops, maxAlertsPerApp);
}

HMNotificationScan HMWaitForProgress(const HMProgressWaitOperations& ops, const HMNotificationScan& before) {
  using Clock = HMProgressWaitOperations::Clock;
  const Clock::time_point start = ops.now();
  const Clock::time_point checks[] = {start + kHMVerificationDelays[0],
                                      start + kHMVerificationDelays[0] + kHMVerificationDelays[1]};
  // Without events to follow, the second check is the last.
  const Clock::time_point bound = ops.observing ? start + kHMVerificationBound : checks[1];
  size_t nextCheck = 0;
  uint64_t scanned = ops.eventsAtBatch;
  auto throughWith = [&](const HMNotificationScan& scan) {
    const bool controlsGone = std::none_of(ops.pressed.begin(), ops.pressed.end(), [&](AXUIElementRef element) {
      return std::any_of(scan.targets.begin(), scan.targets.end(),
                         [&](const HMDismissTarget& t) { return element && t.element() == element; });
    });
    return controlsGone &&
           std::none_of(ops.pressedNotifications.begin(), ops.pressedNotifications.end(), [&](AXUIElementRef element) {
             return std::any_of(scan.notifications.begin(), scan.notifications.end(),
                                [&](const HMScannedNotification& n) { return element && n.element.get() == element; });
           });
  };
  auto settleUntil = [&] { return std::min<Clock::time_point>(ops.now() + kHMRemovalSettleGap, bound); };
  // Each pressed element, or each notification pressed for, announced its
  // removal: the scan need not wait for the removals to settle.
  auto allAnnounced = [&] {
    auto all = [](const std::function<size_t()>& announced, size_t count) {
      return announced && count > 0 && announced() >= count;
    };
    return all(ops.pressedAnnouncedRemoved, ops.pressed.size()) ||
           all(ops.pressedNotificationsAnnouncedRemoved, ops.pressedNotifications.size());
  };
  // The last press ended when the wait began; its removal is due no later
  // than the batch's first removal took from the batch's start.
  auto lastRemovalDue = [&] {
    const std::optional<Clock::time_point> first = ops.firstRemovalAt ? ops.firstRemovalAt() : std::nullopt;
    if (!first || *first < ops.batchStartedAt) return start;
    return start + (*first - ops.batchStartedAt);
  };
  HMNotificationScan after;
  for (;;) {
    if (HMDismissRunsCancelled()) return before;  // nothing confirmed
    const Clock::time_point wakeAt = nextCheck < std::size(checks) ? checks[nextCheck] : bound;
    uint64_t events = ops.waitForEvents(scanned, wakeAt);
    if (events > scanned) {
      // Removals are coming in: let them settle first.
      while (ops.now() < bound && !allAnnounced()) {
        const uint64_t more = ops.waitForEvents(events, settleUntil());
        if (more == events) break;
        events = more;
      }
    }
    if (HMDismissRunsCancelled()) return before;
    while (nextCheck < std::size(checks) && ops.now() >= checks[nextCheck]) ++nextCheck;
    scanned = events;
    after = ops.scan();
    after.targets = HMSortedTargets(after.targets);
    if (after.notifications.empty()) return after;
    if (ops.removedCount(before, after) > 0) {
      if (!ops.observing || throughWith(after)) return after;
      // Pressed ones still leaving: their removals are waited for until due,
      // so that none of them is taken for one to press again.
      const Clock::time_point until =
          std::min<Clock::time_point>(std::max(settleUntil(), lastRemovalDue() + kHMRemovalSettleGap), bound);
      if (ops.waitForEvents(scanned, until) == scanned) return after;
      continue;
    }
    if (ops.now() >= bound) return after;
  }
}

HMNotificationScan HMWaitForBatchProgress(AXUIElementRef application, const HMNotificationScan& before,
                                          const HMRunObserver* observer, uint64_t eventsAtBatch,
                                          const HMTargetList& pressed,
                                          std::chrono::steady_clock::time_point batchStartedAt) {
  using Clock = HMProgressWaitOperations::Clock;
  HMProgressWaitOperations ops;
  ops.scan = [application] { return HMScanNotificationCenter(application); };
  ops.removedCount = HMConfirmedDismissedCount;
  ops.now = [] { return Clock::now(); };
  if (observer) {
    ops.observing = true;
    ops.waitForEvents = [observer](uint64_t seen, Clock::time_point until) {
      // In slices, so that a stop request is seen while waiting.
      uint64_t events = seen;
      while (events <= seen && Clock::now() < until && !HMDismissRunsCancelled()) {
        events = observer->waitForEvents(seen, std::min(until, Clock::now() + kCancellationSlice));
      }
      return events;
    };
  } else {
    ops.waitForEvents = [](uint64_t seen, Clock::time_point until) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() > 0) HMSleepUnlessCancelled(left);
      return seen;
    };
  }
  ops.eventsAtBatch = eventsAtBatch;
  ops.batchStartedAt = batchStartedAt;
  if (observer) ops.firstRemovalAt = [observer] { return observer->firstRemovalSinceMark(); };
  for (const HMDismissTarget& target : pressed) ops.pressed.push_back(target.element());
  // before holds them for the whole wait.
  for (const HMElementRef& notification : HMNotificationsPressedFor(before, pressed))
    ops.pressedNotifications.push_back(notification.get());
  if (observer) {
    ops.pressedAnnouncedRemoved = [observer, elements = ops.pressed] { return observer->removedSinceMark(elements); };
    // A close button inside its notification leaves unannounced when the notification goes.
    const bool everyPressFor = std::all_of(pressed.begin(), pressed.end(), [&](const HMDismissTarget& target) {
      const auto group = before.membersOfGroup.find(target.element());
      return before.ownerOfTarget.count(target.element()) > 0 ||
             (group != before.membersOfGroup.end() && !group->second.empty());
    });
    if (everyPressFor) {
      ops.pressedNotificationsAnnouncedRemoved = [observer, elements = ops.pressedNotifications] {
        return observer->removedSinceMark(elements);
      };
    }
  }
  return HMWaitForProgress(ops, before);
}

HMDismissResult HMMergeDrainOutcome(HMDismissResult run, const HMDismissResult& drain) {
  run.dismissed += drain.dismissed;
  run.remaining = drain.remaining;
  if (drain.status == HMDismissStatusFailed) run.status = HMDismissStatusFailed;
  return run;
}

HMDismissResult HMDismissNotificationsNow() {
  // A server without a tree clears itself: the accessibility permission
  // plays no part, and its own signals count what it closed.
  // A server closed by number remembers in the state directory where this
  // run stopped; without it the run still clears, and says why it forgets.
  if (std::string why; !HMEnsureStateDirectory(&why))
    HMAppendDiagnostics("state directory unusable: %@", why);
  if (const std::optional<HMServerCloseAll> closed = HMCloseAllWithoutTree(HMStateDirectoryPath())) {
    HMAppendDiagnostics("notification server without tree server=%@ before=%ld closed=%ld remaining=%ld",
                        closed->server, closed->before, closed->closed, closed->remaining);
    if (closed->end == HMServerEnd::unavailable) {
      HMAppendDiagnostics("notification server lost server=%@ closed=%ld", closed->server, closed->closed);
      return outcome(HMDismissStatusNotificationCenterUnavailable, closed->closed, closed->remaining);
    }
    if (closed->end == HMServerEnd::incomplete) {
      HMAppendDiagnostics("notification server not followed to the end server=%@ closed=%ld", closed->server,
                          closed->closed);
      return outcome(HMDismissStatusFailed, closed->closed, closed->remaining);
    }
    if (closed->end == HMServerEnd::cannotClear) {
      HMAppendDiagnostics("notification server cannot be cleared server=%@ remaining=%ld", closed->server,
                          closed->remaining);
      return outcome(HMDismissStatusFailed, closed->closed, closed->remaining);
    }
    if (closed->closed > 0) return outcome(HMDismissStatusSuccess, closed->closed, closed->remaining);
    return outcome(closed->remaining > 0 ? HMDismissStatusFailed : HMDismissStatusNothing, 0,
                   closed->remaining);
  }
  const bool trusted = HMIsAccessibilityTrusted(false);
  HMAppendDiagnostics("dismiss preflight trusted=%@ %@", trusted ? "true" : "false",
                      HMLaunchContextSummary());
  if (!trusted) return outcome(HMDismissStatusAccessDenied, 0, 0);

  const std::optional<HMRunningApplication> notificationCenter = HMNotificationCenterApplication();
  if (!notificationCenter) return outcome(HMDismissStatusNotificationCenterUnavailable, 0, 0);
  HMAppendDiagnostics("notification center pid=%d bundle=%@", notificationCenter->processIdentifier(),
                      notificationCenter->bundleIdentifier().value_or("none"));
  if (const std::string note = HMNotificationServerNote(); !note.empty()) HMAppendDiagnostics("%@", note);

  HMElementRef root = HMApplicationElement(notificationCenter->processIdentifier());
  if (!root) return outcome(HMDismissStatusFailed, 0, 0);
  int64_t maxAlertsPerApp = 0;
  HMDismissResult result = HMRunDirectDismiss(root.get(), &maxAlertsPerApp);
  root = HMElementRef();
  // A server that went silent or away mid-run is not there to clear: what
  // the pass confirmed stands.
  if (HMNotificationServerLost(*notificationCenter)) {
    HMAppendDiagnostics("notification server lost pid=%d dismissed=%ld remaining=%ld",
                        notificationCenter->processIdentifier(), result.dismissed, result.remaining);
    return outcome(HMDismissStatusNotificationCenterUnavailable, result.dismissed, result.remaining);
  }

  // A flood is drained whole: restart after restart while the new instance
  // still shows an app at the threshold, up to the bound.
  if (!HMNotificationCenterRestartRepresents()) return result;
  std::optional<HMRunningApplication> center = notificationCenter;
  const auto drainStart = std::chrono::steady_clock::now();
  int64_t drains = 0;
  int64_t lastPresented = 0;
  bool drainWanted = false;
  for (;;) {
    const HMDrainStep step =
        HMNextDrainStep(result.status, maxAlertsPerApp, drains, std::chrono::steady_clock::now() - drainStart);
    if (step == HMDrainStep::done) break;
    if (step == HMDrainStep::bounded) {
      // Notification Center still holds more than it shows.
      HMAppendDiagnostics("overflow drain bound reached drains=%ld presented=%ld", drains, lastPresented);
      result.status = HMDismissStatusFailed;
      result.remaining = std::max(result.remaining, lastPresented);
      break;
    }
    drainWanted = true;
    if (HMDismissRunsCancelled() || !center) break;
    DrainRound round = runOverflowDrain(*center, drains++);
    if (!round.result) break;
    result = HMMergeDrainOutcome(result, *round.result);
    maxAlertsPerApp = round.maxAlertsPerApp;
    lastPresented = round.presented;
    center = std::move(round.center);
  }
  // The alerts Notification Center kept hidden were never reached.
  if (drainWanted && HMDismissRunsCancelled()) result.status = HMDismissStatusFailed;
  return result;
}
