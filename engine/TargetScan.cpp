#include "engine/TargetScan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <unordered_set>

#include <unicode/uchar.h>

#include "ax/AXHelpers.h"
#include "ax/AXMessaging.h"
#include "engine/Cancellation.h"
#include "engine/ClosePhrases.h"
#include "engine/DismissWords.h"
#include "engine/Parallel.h"
#include "engine/TargetOrdering.h"
#include "engine/TextMatching.h"
#include "logs/Format.h"
#include "logs/Log.h"

namespace {

constexpr std::array<std::string_view, 7> kOwnTextAttributes = {
    "AXRole", "AXSubrole", "AXRoleDescription", "AXTitle", "AXDescription", "AXValue", "AXIdentifier"};
constexpr std::array<std::string_view, 4> kStructuralAttributes = {"AXRole", "AXSubrole", "AXRoleDescription",
                                                                   "AXIdentifier"};
constexpr std::array<std::string_view, 3> kChildAttributes = {"AXChildren", "AXRows", "AXVisibleChildren"};
// What one visit reads in a single round trip: the own text, the frame and
// the child lists, in this order.
constexpr std::array<std::string_view, 13> kVisitAttributes = {
    "AXRole", "AXSubrole", "AXRoleDescription", "AXTitle",          "AXDescription", "AXValue", "AXIdentifier",
    "AXPosition", "AXSize", "AXChildren",       "AXRows", "AXVisibleChildren", "AXHelp"};
constexpr size_t kVisitDescription = 4;
constexpr size_t kVisitPosition = 7;
constexpr size_t kVisitSize = 8;
constexpr size_t kVisitFirstChildList = 9;
constexpr size_t kVisitChildListEnd = 12;
// The help text is one of a control's own labels, never part of its text.
constexpr size_t kVisitHelp = 12;
// Blocking reads of one walk level run side by side on this many threads.
constexpr size_t kScanReaders = 16;

// A read that could not complete says nothing about the tree. Every read of
// the walk is tried until it tells: under heavy passing errors a walk whose
// reads give up early reaches nothing (a notification lies some six reads
// deep), and its count would miss what is there. A hung process is not
// asked again, so the tries cost only when reads fail and answer.
constexpr int kScanReadAttempts = 256;
// Elements whose reads never complete (not passing errors) would cost the
// full tries each: after this many of them in one scan, the rest of its
// visits take only a few.
constexpr int kScanGiveUps = 16;
constexpr int kScanReadAttemptsAfterGiveUps = 6;

// How hard one scan's visits try, shared by its readers.
class ReadTries {
 public:
  int attempts() const {
    return giveUps_.load(std::memory_order_relaxed) < kScanGiveUps ? kScanReadAttempts
                                                                   : kScanReadAttemptsAfterGiveUps;
  }
  void note(AXError code) {
    if (code == kAXErrorCannotComplete) giveUps_.fetch_add(1, std::memory_order_relaxed);
  }

 private:
  std::atomic<int> giveUps_{0};
};

void appendPart(std::string& joined, const std::string& value) {
  std::string part = HMCompactSnapshot(HMLowercase(value));
  if (part.empty()) return;
  if (!joined.empty()) joined.push_back(' ');
  joined += part;
}

template <size_t N>
std::string joinedText(AXUIElementRef element, const std::array<std::string_view, N>& names) {
  std::string joined;
  for (std::string_view name : names) appendPart(joined, HMStringAttribute(element, name).value_or(""));
  return joined;
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The app part of a notification's description ("Mail" of "Mail, Lunch").
std::string appPartOf(const std::string& description) {
  return description.substr(0, description.find(", "));
}

// Everything one visit reads, taken in one go so that role, subrole, role
// description and identifier are read once for both texts.
struct Visit {
  std::string ownText;
  std::string description;
  std::string context;
  std::string role;
  std::string app;  // the app of the notification the element is in
  HMElementFacts facts;
  std::optional<HMDismissTarget> candidate;
  bool prune = false;
  bool notification = false;
  bool stack = false;
  bool hasActions = false;
  bool widget = false;
  std::vector<HMQueueItem> children;
};

// Two round trips per element: texts, frame and child lists together, then
// the action names; each attribute keeps its own no-value rule. An element
// removed while it was read answers "invalid element" and is dropped whole,
// never made into a phantom target from half its reads (elements never come
// back, so a last read that succeeds means every read saw it alive).
Visit visitElement(AXUIElementRef element, const std::string& itemContext, const std::string& inheritedApp,
                   bool inWidget, ReadTries& tries) {
  Visit visit;
  visit.app = inheritedApp;
  visit.widget = inWidget;
  AXError code = kAXErrorSuccess;
  const std::vector<HMTypeRef> values =
      HMCopyAttributes(element, kVisitAttributes, tries.attempts(), &code);
  tries.note(code);
  // Nor is a target made from its actions alone when its texts could not be
  // read: without its subrole a notification would pass for a group control.
  if (code == kAXErrorInvalidUIElement || code == kAXErrorCannotComplete) return visit;
  std::array<std::string, 7> texts;
  for (size_t i = 0; i < kOwnTextAttributes.size(); ++i) {
    texts[i] = HMStringFromValue(values[i].get()).value_or("");
    appendPart(visit.ownText, texts[i]);
  }
  visit.context = HMJoinContext(itemContext, visit.ownText);
  visit.description = texts[kVisitDescription];
  visit.role = texts[0];
  for (size_t i = kVisitFirstChildList; i < kVisitChildListEnd; ++i) {
    for (const HMElementRef& child : HMElementsFromValue(values[i].get()))
      visit.children.emplace_back(child.get(), visit.context);
  }
  visit.facts.actionNames = HMActionNames(element, tries.attempts(), &code);
  tries.note(code);
  if (code == kAXErrorInvalidUIElement) {
    visit.children.clear();
    return visit;
  }
  visit.hasActions = !visit.facts.actionNames.empty();
  // A leaf without actions reaches no one and is never a candidate.
  if (visit.facts.actionNames.empty() && visit.children.empty()) return visit;
  // A widget is no notification, and nothing in it is pressed or counted. A
  // notification's subrole outweighs any "widget" in its texts (an app's
  // bundle in its identifier).
  visit.notification = HMIsNotificationSubrole(texts[1]);
  visit.widget = visit.widget || (!visit.notification && (HMIsWidgetText(texts[1]) || HMIsWidgetText(texts[2]) ||
                                                          HMIsWidgetText(texts[6])));
  if (visit.widget) {
    visit.notification = false;
    return visit;
  }
  visit.stack = HMIsStackSubrole(texts[1]);
  if (visit.notification && !visit.description.empty()) visit.app = appPartOf(visit.description);
  if (visit.facts.actionNames.empty()) return visit;
  visit.facts.role = texts[0];
  visit.facts.subrole = texts[1];
  for (const std::string* value : {&texts[0], &texts[1], &texts[2], &texts[6]}) {
    appendPart(visit.facts.structuralContext, *value);
  }
  visit.facts.labels = {texts[3], texts[4], texts[5], HMStringFromValue(values[kVisitHelp].get()).value_or("")};
  visit.facts.appName = visit.app;
  visit.facts.frame = HMFrameFromParts(HMPointFromValue(values[kVisitPosition].get()),
                                       HMSizeFromValue(values[kVisitSize].get()));
  visit.facts.description = texts[kVisitDescription];
  visit.candidate = HMCandidateFromFacts(element, visit.facts, visit.context, visit.ownText);
  visit.prune = visit.candidate && HMShouldPruneDescendantsAfterCandidate(*visit.candidate);
  if (visit.prune) visit.children.clear();
  return visit;
}

// A target's element and the indices in notifications of the ones it clears.
using HMGroupEntry = std::pair<AXUIElementRef, std::vector<size_t>>;

struct RootScan {
  HMTargetList targets;
  std::vector<HMScannedNotification> notifications;
  // A target's element and the index of its notification in notifications.
  std::vector<std::pair<AXUIElementRef, size_t>> owners;
  std::vector<HMGroupEntry> groups;
  int64_t visited = 0;
  // Elements still queued when the walk stopped at its visit limit.
  size_t unvisited = 0;
  // Of those, the ones outside every notification the walk saw.
  std::vector<HMElementRef> beyond;
  std::vector<HMElementRef> countedWithin;
};

// What the count needs of one visited element.
struct Seen {
  HMElementRef element;
  int64_t parent = -1;
  bool notification = false;
  bool stack = false;
  // A group without actions of its own: inside a stack, one of its layers.
  bool plainGroup = false;
  bool candidate = false;
  // Its target is taken only when its notification has no other.
  bool unlabeledFallback = false;
  std::string key;  // the target's progress key, else the own text
  std::string description;
  std::string app;
  bool kept = false;  // its target is in the root's list (not a duplicate)
};

bool descendsFrom(const std::vector<Seen>& seen, size_t element, size_t ancestor) {
  for (int64_t at = static_cast<int64_t>(element); at >= 0; at = seen[static_cast<size_t>(at)].parent)
    if (static_cast<size_t>(at) == ancestor) return true;
  return false;
}

// The notifications (visit indices of units) that a group control clears.
// A control that holds notifications clears those inside it. A control beside
// notifications clears its own section of the siblings: the ones after it up
// to the next such control (a heading's close button, then its app's
// notifications), or, when none follow, the ones before it since the last
// (a Clear All below its list).
std::vector<size_t> groupMembersOf(const std::vector<Seen>& seen, const std::vector<char>& holdsNotification,
                                   const std::vector<int64_t>& owner, size_t control) {
  const size_t n = seen.size();
  std::vector<size_t> units;
  auto isUnit = [&](size_t i) { return owner[i] == static_cast<int64_t>(i); };
  if (holdsNotification[control]) {
    for (size_t i = control + 1; i < n; ++i)
      if (isUnit(i) && descendsFrom(seen, i, control)) units.push_back(i);
    return units;
  }
  const int64_t parent = seen[control].parent;
  std::vector<size_t> siblings;
  for (size_t i = 0; i < n; ++i)
    if (seen[i].parent == parent) siblings.push_back(i);
  auto sectionControl = [&](size_t i) {
    return i != control && seen[i].candidate && owner[i] < 0 && !holdsNotification[i];
  };
  const auto at = std::find(siblings.begin(), siblings.end(), control);
  auto unitsIn = [&](auto from, auto to) {
    for (auto it = from; it != to; ++it) {
      if (isUnit(*it)) {
        units.push_back(*it);
      } else if (holdsNotification[*it]) {
        for (size_t i = *it + 1; i < n; ++i)
          if (isUnit(i) && descendsFrom(seen, i, *it)) units.push_back(i);
      }
    }
  };
  auto after = std::find_if(at + 1, siblings.end(), sectionControl);
  unitsIn(at + 1, after);
  if (!units.empty()) return units;
  auto before = std::find_if(std::make_reverse_iterator(at), siblings.rend(), sectionControl).base();
  unitsIn(before, at);
  return units;
}

// The count a stack's own description states ("Messages, 3 notifications"
// in any language): its last run of decimal digits; 0 when none.
int64_t statedCount(std::string_view description) {
  int64_t last = 0;
  int64_t current = -1;
  HMForEachCodePoint(description, [&](size_t, size_t, UChar32 c) {
    const int32_t digit = c >= 0 && u_isdigit(c) ? u_charDigitValue(c) : -1;
    if (digit >= 0) {
      current = std::min<int64_t>((current < 0 ? 0 : current) * 10 + digit, kHMStatedCountLimit);
    } else if (current >= 0) {
      last = current;
      current = -1;
    }
    return true;
  });
  return current >= 0 ? current : last;
}

// Which visited elements are notifications and which targets stand for one
// of their own; dropped gets the elements of targets that are not taken (an
// unlabeled button beside its notification's own close control). Runs after
// the walk, when every parent is known. unitOf, when given, receives for
// every visited element the index in notifications of the one it belongs
// to, or -1.
std::vector<HMScannedNotification> notificationsOf(const std::vector<Seen>& seen,
                                                   std::vector<std::pair<AXUIElementRef, size_t>>& owners,
                                                   std::vector<HMGroupEntry>& groups,
                                                   std::unordered_set<AXUIElementRef>& dropped,
                                                   std::vector<int64_t>* unitOf = nullptr,
                                                   std::vector<HMElementRef>* countedWithin = nullptr) {
  const size_t n = seen.size();
  // Visits are in breadth-first order: a parent always comes before its children.
  std::vector<char> holdsNotification(n, 0);
  std::vector<int64_t> layers(n, 0);
  for (size_t i = n; i-- > 0;) {
    const int64_t parent = seen[i].parent;
    if (parent < 0) continue;
    if (seen[i].notification || holdsNotification[i]) holdsNotification[static_cast<size_t>(parent)] = 1;
    if (seen[i].plainGroup && seen[static_cast<size_t>(parent)].stack) ++layers[static_cast<size_t>(parent)];
  }
  std::vector<char> childNotification(n, 0);
  std::vector<int64_t> owner(n, -1);
  for (size_t i = 0; i < n; ++i) {
    const int64_t parent = seen[i].parent;
    const bool unit = seen[i].notification && !holdsNotification[i];
    if (parent >= 0 && (seen[i].notification || holdsNotification[i])) {
      childNotification[static_cast<size_t>(parent)] = 1;
    }
    owner[i] = unit ? static_cast<int64_t>(i) : (parent >= 0 ? owner[static_cast<size_t>(parent)] : -1);
  }
  std::vector<HMScannedNotification> notifications;
  std::vector<int64_t> indexOf(n, -1);
  for (size_t i = 0; i < n; ++i) {
    if (owner[i] != static_cast<int64_t>(i)) continue;
    indexOf[i] = static_cast<int64_t>(notifications.size());
    // A stack that shows none of its notifications as one counts what it
    // holds: its layers, else the number it states, else one.
    int64_t count = 1;
    if (seen[i].stack) {
      // After the app's name when a separator sets it apart ("1Password, 3 notifications").
      const std::string& description = seen[i].description;
      const size_t appEnd = seen[i].app.size() < description.size() ? seen[i].app.size() : 0;
      const int64_t stated = statedCount(std::string_view(description).substr(appEnd));
      count = layers[i] > 0 ? layers[i] : (stated > 0 ? stated : 1);
    }
    notifications.push_back(
        {seen[i].element, "notification|" + seen[i].key, false, seen[i].description, count});
  }
  // A notification's unlabeled small button is its close control only when
  // it has no other.
  std::vector<char> hasOtherControl(notifications.size(), 0);
  for (size_t i = 0; i < n; ++i) {
    if (seen[i].candidate && seen[i].kept && !seen[i].unlabeledFallback && owner[i] >= 0)
      hasOtherControl[static_cast<size_t>(indexOf[static_cast<size_t>(owner[i])])] = 1;
  }
  std::vector<size_t> groupControls;
  for (size_t i = 0; i < n; ++i) {
    if (!seen[i].candidate) continue;
    if (owner[i] >= 0) {
      const auto index = static_cast<size_t>(indexOf[static_cast<size_t>(owner[i])]);
      if (seen[i].unlabeledFallback && hasOtherControl[index]) {
        if (seen[i].kept) dropped.insert(seen[i].element.get());
        continue;
      }
      notifications[index].hasTarget = true;
      if (seen[i].kept) owners.emplace_back(seen[i].element.get(), index);
      continue;
    }
    // A control beside or above notifications clears them; they count, it does not.
    const int64_t parent = seen[i].parent;
    const bool groupControl =
        holdsNotification[i] || (parent >= 0 && childNotification[static_cast<size_t>(parent)]);
    if (groupControl) {
      if (seen[i].kept) groupControls.push_back(i);
      continue;
    }
    if (seen[i].kept) owners.emplace_back(seen[i].element.get(), notifications.size());
    notifications.push_back({seen[i].element, seen[i].key, true, seen[i].description, 1});
  }
  if (countedWithin) {
    // A stack that shows its members, and what lies in one that shows none.
    for (size_t i = 0; i < n; ++i) {
      const bool shownStack = seen[i].notification && holdsNotification[i];
      const bool inCollapsed = owner[i] >= 0 && owner[i] != static_cast<int64_t>(i) &&
                               seen[static_cast<size_t>(owner[i])].stack;
      if (shownStack || inCollapsed) countedWithin->push_back(seen[i].element);
    }
  }
  if (unitOf) {
    unitOf->assign(n, -1);
    for (size_t i = 0; i < n; ++i)
      if (owner[i] >= 0) (*unitOf)[i] = indexOf[static_cast<size_t>(owner[i])];
  }
  for (size_t control : groupControls) {
    std::vector<size_t> members;
    for (size_t unit : groupMembersOf(seen, holdsNotification, owner, control))
      members.push_back(static_cast<size_t>(indexOf[unit]));
    groups.emplace_back(seen[control].element.get(), std::move(members));
  }
  return notifications;
}

// The partial scan of a root at the moment its press list is settled.
using HMSettledRoot = std::function<void(RootScan)>;

// True when every element still to visit lies inside a notification whose
// group control the partial scan has found: whatever the rest of the walk
// finds there is left for that control, so it cannot change what is pressed
// first.
bool pressesSettled(const RootScan& partial, const std::vector<int64_t>& unitOf,
                    const std::vector<int64_t>& pendingParents) {
  std::unordered_set<size_t> held;
  for (const HMGroupEntry& group : partial.groups) held.insert(group.second.begin(), group.second.end());
  if (held.empty()) return false;
  return std::all_of(pendingParents.begin(), pendingParents.end(), [&](int64_t parent) {
    return parent >= 0 && unitOf[static_cast<size_t>(parent)] >= 0 &&
           held.count(static_cast<size_t>(unitOf[static_cast<size_t>(parent)]));
  });
}

// The walk is breadth-first, so one level's visits are independent of each
// other: they are read in parallel and then taken in queue order, which keeps
// the visit limit, the de-duplication and the result order of a one-by-one walk.
RootScan scanRoot(AXUIElementRef root, size_t readers, ReadTries& tries, const HMSettledRoot& settled = {}) {
  struct Pending {
    HMQueueItem item;
    int64_t parent;
    std::string app;
    bool widget;
  };
  RootScan scan;
  std::vector<Pending> level;
  level.push_back({HMQueueItem(root, ""), -1, {}, false});
  // Visited handles stay retained for the walk (in seen), so a freed handle's
  // address cannot come back as a different element.
  std::vector<Seen> seen;
  std::unordered_set<const void*> visitedIdentities;
  std::unordered_set<std::string> seenKeys;
  bool settledFired = false;
  size_t leftInLevel = 0;
  // Queued elements the limit left unread, unless inside a notification the
  // walk saw (which counts for itself).
  auto leaveBeyond = [&](const std::vector<Pending>& pending, size_t from) {
    for (size_t i = from; i < pending.size(); ++i) {
      bool inside = false;
      for (int64_t p = pending[i].parent; p >= 0 && !inside; p = seen[static_cast<size_t>(p)].parent)
        inside = seen[static_cast<size_t>(p)].notification;
      if (!inside && !visitedIdentities.count(pending[i].item.element()))
        scan.beyond.push_back(HMElementRef::retain(pending[i].item.element()));
    }
  };
  while (!level.empty() && scan.visited < kHMScanVisitLimit && !HMDismissRunsCancelled()) {
    std::vector<const Pending*> batch;
    for (const Pending& pending : level) {
      if (scan.visited >= kHMScanVisitLimit) {
        leftInLevel = static_cast<size_t>(level.data() + level.size() - &pending);
        break;
      }
      if (!visitedIdentities.insert(pending.item.element()).second) continue;
      ++scan.visited;
      batch.push_back(&pending);
    }
    std::vector<std::optional<Visit>> visits(batch.size());
    HMParallelFor(batch.size(), readers, [&](size_t i) {
      if (!HMDismissRunsCancelled())
        visits[i] = visitElement(batch[i]->item.element(), batch[i]->item.context(), batch[i]->app,
                                 batch[i]->widget, tries);
    });
    std::vector<Pending> next;
    for (size_t i = 0; i < visits.size(); ++i) {
      if (!visits[i]) continue;  // not read: the run was cancelled
      Visit& visit = *visits[i];
      const auto index = static_cast<int64_t>(seen.size());
      Seen entry{HMElementRef::retain(batch[i]->item.element()),
                 batch[i]->parent,
                 visit.notification,
                 visit.stack,
                 visit.role == "AXGroup" && !visit.hasActions && !visit.notification,
                 visit.candidate.has_value(),
                 visit.candidate && visit.candidate->reason().find("unlabeled-small-button") != std::string::npos,
                 visit.candidate ? HMProgressIdentityKeyForTarget(*visit.candidate) : visit.ownText,
                 visit.description,
                 visit.app,
                 false};
      if (visit.candidate && seenKeys.insert(HMDeduplicationKeyForTarget(*visit.candidate)).second) {
        scan.targets.push_back(*visit.candidate);
        entry.kept = true;
      }
      seen.push_back(std::move(entry));
      for (auto& child : visit.children) next.push_back({std::move(child), index, visit.app, visit.widget});
    }
    if (leftInLevel > 0) leaveBeyond(level, level.size() - leftInLevel);
    level = std::move(next);
    if (settled && !settledFired && !level.empty() && scan.visited < kHMScanVisitLimit) {
      RootScan partial;
      partial.targets = scan.targets;
      partial.visited = scan.visited;
      std::vector<int64_t> unitOf;
      std::unordered_set<AXUIElementRef> dropped;
      partial.notifications = notificationsOf(seen, partial.owners, partial.groups, dropped, &unitOf);
      std::erase_if(partial.targets, [&](const HMDismissTarget& t) { return dropped.contains(t.element()); });
      std::vector<int64_t> parents;
      for (const Pending& pending : level) parents.push_back(pending.parent);
      if (pressesSettled(partial, unitOf, parents)) {
        settled(std::move(partial));
        settledFired = true;
      }
    }
  }
  if (scan.visited >= kHMScanVisitLimit) {
    scan.unvisited = leftInLevel + level.size();
    leaveBeyond(level, 0);
  }
  std::unordered_set<AXUIElementRef> dropped;
  scan.notifications = notificationsOf(seen, scan.owners, scan.groups, dropped, nullptr, &scan.countedWithin);
  if (!dropped.empty()) {
    std::erase_if(scan.targets, [&](const HMDismissTarget& t) { return dropped.contains(t.element()); });
  }
  return scan;
}

}  // namespace

HMDismissTarget::HMDismissTarget(AXUIElementRef element, std::string action, CGRect frame, int64_t score,
                                 std::string snapshot, std::string reason,
                                 std::optional<std::string> description)
    : element_(HMElementRef::retain(element)),
      action_(std::move(action)),
      frame_(frame),
      score_(score),
      snapshot_(std::move(snapshot)),
      reason_(std::move(reason)),
      description_(std::move(description)) {}

HMQueueItem::HMQueueItem(AXUIElementRef element, std::string context)
    : element_(HMElementRef::retain(element)), context_(std::move(context)) {}

std::string HMSearchableContext(AXUIElementRef element) { return joinedText(element, kOwnTextAttributes); }

std::string HMStructuralContext(AXUIElementRef element) { return joinedText(element, kStructuralAttributes); }

std::optional<std::string> HMExplicitDismissAction(const std::vector<std::string>& actionNames,
                                                   std::string_view appName) {
  // The system's phrase, wherever the app's own actions stand in the list.
  for (const std::string& name : actionNames) {
    if (HMSystemClosePhrases().matchesAction(name, appName)) return name;
  }
  return std::nullopt;
}

bool HMIsNeverTargetRole(std::string_view role, std::string_view subrole) {
  for (std::string_view excluded : kHMNeverTargetRoles)
    if (role == excluded) return true;
  for (std::string_view excluded : kHMNeverTargetSubroles)
    if (subrole == excluded) return true;
  return false;
}

bool HMIsWidgetText(std::string_view text) { return HMStringContainsAny(text, kHMWidgetWords); }

bool HMIsStackSubrole(std::string_view subrole) {
  return HMIsNotificationBannerSubrole(subrole) && HMStringContainsAny(subrole, kHMStackSubroleWords);
}

bool HMIsNotificationContext(std::string_view text) {
  return !text.empty() && HMDismissWords().notificationContext().matches(text);
}

bool HMIsNotificationBannerSubrole(std::string_view subrole) {
  return HMStringContainsAny(subrole, kHMBannerSubroleWords);
}

std::string HMJoinContext(std::string_view parentContext, std::string_view ownText) {
  if (parentContext.empty()) return std::string(ownText);
  std::string context = HMCompactSnapshot(parentContext);
  context.push_back(' ');
  context += ownText;
  return context;
}

std::optional<HMDismissTarget> HMCandidateFromFacts(AXUIElementRef element, const HMElementFacts& facts,
                                                    std::string_view context, std::string_view ownText) {
  const CGRect& frame = facts.frame;
  const bool hasFrame = !CGRectIsNull(frame);
  const bool small =
      hasFrame && frame.size.width <= kHMSmallFrameSide && frame.size.height <= kHMSmallFrameSide;
  const std::optional<std::string> explicitAction = HMExplicitDismissAction(facts.actionNames, facts.appName);

  if (HMIsNotificationBannerSubrole(facts.subrole) && explicitAction) {
    return HMDismissTarget(element, *explicitAction, frame, kHMBannerSubroleScore,
                           HMUTF16Prefix(ownText, kHMSnapshotLimit), "notification-subrole-explicit-action",
                           facts.description);
  }
  const bool menuLike = HMStringContainsAny(facts.role, kHMMenuWords) ||
                        HMStringContainsAny(facts.subrole, kHMMenuWords) ||
                        HMStringContainsAny(facts.structuralContext, kHMMenuStructureWords);
  // Check boxes, fields, links, tabs...: pressing one changes something of the app's.
  if (menuLike || HMIsNeverTargetRole(facts.role, facts.subrole)) return std::nullopt;

  const bool notificationContext = HMIsNotificationContext(context);
  const HMDismissWordSets& words = HMDismissWords();
  // Only the control's own words say what it does: a notification's text
  // that asks to close something says nothing of the buttons inside it.
  bool labelled = false;
  bool labelPhrase = false;
  for (const std::string& label : facts.labels) {
    if (HMNormalizedPhrase(label).empty()) continue;
    labelled = true;
    labelPhrase = labelPhrase || HMSystemClosePhrases().matches(label, facts.appName);
  }
  const bool closeRole = HMStringContainsAny(facts.subrole, kHMCloseButtonSubroleWords);
  // A large element whose own text speaks of closing is a banner: the batch
  // looks for its control, by these same rules, and presses nothing without one.
  const bool large =
      hasFrame && (frame.size.width > kHMLargeFrameWidth || frame.size.height > kHMLargeFrameHeight);
  const bool banner = large && words.close().matches(ownText);
  const bool closeWords = labelPhrase || closeRole || banner;
  const bool negativeWords = words.negative().matches(ownText);
  const bool pressable = contains(facts.actionNames, "AXPress");
  const bool button = facts.role == "AXButton" || HMStringContainsAny(ownText, kHMButtonWords);

  int64_t score = 0;
  std::vector<std::string_view> reasons;
  auto add = [&](bool condition, int64_t points, std::string_view reason) {
    if (!condition) return;
    score += points;
    reasons.push_back(reason);
  };
  add(explicitAction.has_value(), 120, "explicit-action");
  add(notificationContext, 40, "notification-context");
  add(closeWords, 30, "close-words");
  add(button && pressable, 14, "pressable-button");
  add(small, 8, "small-frame");
  add(negativeWords, -100, "negative-words");

  std::optional<std::string> action = explicitAction;
  // A control with a label of its own is named for what it does ("Delete",
  // "Archive", "Close Issue"): it is pressed only when that name is the
  // system's close phrase. An unlabeled one is taken by its close-button
  // role, or as the small plain button of a notification.
  if (!action && pressable && notificationContext && !negativeWords) {
    // The close-button subrole is the system's own word for the control, whatever its label.
    const bool fallback = closeRole || (labelled ? (labelPhrase || banner) : (button && small));
    if (fallback) {
      action = "AXPress";
      reasons.push_back(!labelled && !closeRole ? "press-fallback,unlabeled-small-button" : "press-fallback");
    }
  }
  if (!action || score < kHMMinimumCandidateScore) return std::nullopt;

  std::string reason;
  for (std::string_view part : reasons) {
    if (!reason.empty()) reason.push_back(',');
    reason += part;
  }
  const std::string_view snapshot = ownText.empty() ? context : ownText;
  return HMDismissTarget(element, *action, frame, score, HMUTF16Prefix(snapshot, kHMSnapshotLimit), reason,
                         facts.description);
}

bool HMShouldPruneDescendantsAfterCandidate(const HMDismissTarget& target) {
  if (target.score() < kHMPruneMinimumScore) return false;
  const CGRect& frame = target.frame();
  return CGRectIsNull(frame) ||
         !(frame.size.width > kHMLargeFrameWidth || frame.size.height > kHMLargeFrameHeight);
}

double HMRoundHalfAwayFromZero(double value) {
  return std::trunc(value + std::copysign(0.49999999999999994, value));
}

int64_t HMMilliseconds(double seconds) {
  return static_cast<int64_t>(HMRoundHalfAwayFromZero(seconds * 1000.0));
}

std::string HMDeduplicationKeyForTarget(const HMDismissTarget& target) {
  const CGRect& frame = target.frame();
  if (CGRectIsNull(frame)) return HMFormat("%@|%@", target.action(), target.snapshot());
  return HMFormat("%@|%.0f|%.0f|%.0f|%.0f|%@", target.action(), HMRoundHalfAwayFromZero(frame.origin.x),
                  HMRoundHalfAwayFromZero(frame.origin.y), HMRoundHalfAwayFromZero(frame.size.width),
                  HMRoundHalfAwayFromZero(frame.size.height), target.snapshot());
}

std::vector<HMQueueItem> HMChildQueueItems(AXUIElementRef element, const std::string& context) {
  std::vector<HMQueueItem> items;
  for (std::string_view name : kChildAttributes) {
    for (const HMElementRef& child : HMElementListAttribute(element, name, kScanReadAttempts))
      items.emplace_back(child.get(), context);
  }
  return items;
}

std::vector<HMElementRef> HMNotificationWindows(AXUIElementRef application) {
  // Every walk starts here: a list that cannot be read hides everything.
  return HMElementListAttribute(application, "AXWindows", kScanReadAttempts);
}

bool HMIsNotificationSubrole(std::string_view subrole) { return HMIsNotificationBannerSubrole(subrole); }

HMTargetList HMCurrentTargets(AXUIElementRef application) {
  return HMScanNotificationCenter(application).targets;
}

namespace {

// Adds one root's targets (the first of each key across roots) and
// notifications to merged.
void appendRootScan(HMNotificationScan& merged, std::unordered_set<std::string>& seenKeys, RootScan& scan) {
  // Owners only of the targets kept: their elements live as long as the scan.
  const size_t offset = merged.notifications.size();
  const std::unordered_map<AXUIElementRef, size_t> owners(scan.owners.begin(), scan.owners.end());
  std::unordered_map<AXUIElementRef, std::vector<size_t>> groups(scan.groups.begin(), scan.groups.end());
  for (HMDismissTarget& target : scan.targets) {
    if (!seenKeys.insert(HMDeduplicationKeyForTarget(target)).second) continue;
    if (auto it = owners.find(target.element()); it != owners.end())
      merged.ownerOfTarget.emplace(target.element(), offset + it->second);
    if (auto it = groups.find(target.element()); it != groups.end()) {
      for (size_t& member : it->second) member += offset;
      merged.membersOfGroup.emplace(target.element(), std::move(it->second));
    }
    merged.targets.push_back(std::move(target));
  }
  for (HMScannedNotification& notification : scan.notifications) merged.notifications.push_back(std::move(notification));
  for (HMElementRef& element : scan.countedWithin) merged.countedWithin.push_back(std::move(element));
}

}  // namespace

HMNotificationScan HMScanNotificationCenter(AXUIElementRef application, const HMSettledScan& settled) {
  const pid_t pid = HMElementProcessIdentifier(application);
  const uint64_t incompleteBefore = HMIncompleteReads(pid);
  const std::vector<HMElementRef> windows = HMNotificationWindows(application);
  // Windows are independent walks: many small windows are read side by
  // side, one large window spreads its levels over the readers instead.
  std::vector<RootScan> scans(windows.size());
  const size_t perWindow = std::max<size_t>(1, kScanReaders / std::max<size_t>(windows.size(), 1));
  // One window's press list can be settled before its walk ends.
  HMSettledRoot settledRoot;
  if (settled && windows.size() == 1) {
    settledRoot = [&settled](RootScan partial) {
      HMNotificationScan early;
      std::unordered_set<std::string> keys;
      appendRootScan(early, keys, partial);
      settled(early);
    };
  }
  ReadTries tries;
  HMParallelFor(windows.size(), kScanReaders,
                [&](size_t i) { scans[i] = scanRoot(windows[i].get(), perWindow, tries, settledRoot); });

  HMNotificationScan merged;
  std::unordered_set<std::string> seenKeys;
  for (size_t i = 0; i < scans.size(); ++i) {
    HMAppendDiagnostics("scan root=%@ visited=%ld candidates=%lu", HMFormat("window-%ld", i),
                        scans[i].visited, scans[i].targets.size());
    if (scans[i].unvisited > 0) {
      // What lies beyond is neither pressed nor counted in this scan.
      HMAppendDiagnostics("scan stopped at its visit limit root=%@ limit=%ld unvisited=%lu",
                          HMFormat("window-%ld", i), kHMScanVisitLimit, scans[i].unvisited);
      merged.visitLimitReached = true;
      for (HMElementRef& element : scans[i].beyond) merged.unvisited.push_back(std::move(element));
    }
    appendRootScan(merged, seenKeys, scans[i]);
    // A window that is plainly a notification is one, even when the walk
    // found nothing in it to read or press (a bubble without controls).
    if (scans[i].notifications.empty()) {
      AXUIElementRef window = windows[i].get();
      if (HMIsNotificationSubrole(HMStringAttribute(window, "AXSubrole").value_or("")) &&
          !HMElementIsGone(window)) {
        merged.notifications.push_back({windows[i], "notification|window", false,
                                        HMStringAttribute(window, "AXDescription").value_or(""), 1});
      }
    }
  }
  // Read after the walk: whatever the walk missed, this says why.
  merged.applicationGone = HMElementIsGone(application, kScanReadAttempts);
  merged.unresponsive = !merged.applicationGone && HMProcessIsUnresponsive(pid);
  merged.readFailed = HMIncompleteReads(pid) != incompleteBefore;
  merged.accessDenied = !merged.applicationGone && !HMIsAccessibilityTrusted(false);
  return merged;
}

const HMScannedNotification* HMNotificationOfTarget(const HMNotificationScan& scan,
                                                    const HMDismissTarget& target) {
  const auto it = scan.ownerOfTarget.find(target.element());
  return it == scan.ownerOfTarget.end() ? nullptr : &scan.notifications[it->second];
}

int64_t HMShownNotificationCount(const HMNotificationScan& scan) {
  int64_t count = 0;
  for (const HMScannedNotification& notification : scan.notifications) count += notification.count;
  return count;
}
