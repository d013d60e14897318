/*
 * Works out which controls a batch presses when one control stands for several notifications, and
 * which of them failed to clear their group. Targets are joined to notifications through two maps
 * of the scan, whose values index that scan's own list. Pass targets with the scan they came from,
 * or the indices mean nothing.
 */
#include "engine/GroupPresses.h"

#include <unordered_set>

namespace {

// Null means the target is no group control; an empty list means a group with no notifications
// left.
const std::vector<size_t>* membersOf(const HMNotificationScan& scan, const HMDismissTarget& target) {
  const auto it = scan.membersOfGroup.find(target.element());
  return it == scan.membersOfGroup.end() ? nullptr : &it->second;
}

}  // namespace

HMTargetList HMGroupFirstTargets(const HMNotificationScan& scan, const HMTargetList& eligible) {
  if (scan.membersOfGroup.empty()) return eligible;
  // Gathered before choosing, so order does not matter: with a group of 0 and 1, controls owned by
  // 0 and 1 drop out, one owned by 2 stays.
  std::unordered_set<size_t> held;
  for (const HMDismissTarget& target : eligible)
    if (const std::vector<size_t>* members = membersOf(scan, target)) held.insert(members->begin(), members->end());
  HMTargetList pressed;
  for (const HMDismissTarget& target : eligible) {
    if (const std::vector<size_t>* members = membersOf(scan, target)) {
      if (!members->empty()) pressed.push_back(target);
      continue;
    }
    const auto owner = scan.ownerOfTarget.find(target.element());
    if (owner != scan.ownerOfTarget.end() && held.count(owner->second)) continue;
    pressed.push_back(target);
  }
  return pressed;
}

HMTargetList HMGroupControlsThatLeftMembers(const HMNotificationScan& before, const HMTargetList& pressed,
                                            const HMNotificationScan& after) {
  std::unordered_set<AXUIElementRef> still;
  for (const HMScannedNotification& n : after.notifications)
    if (n.element) still.insert(n.element.get());
  HMTargetList left;
  for (const HMDismissTarget& target : pressed) {
    const std::vector<size_t>* members = membersOf(before, target);
    if (!members) continue;
    for (size_t member : *members) {
      const HMElementRef& element = before.notifications[member].element;
      // One surviving member is enough; the break keeps the control from being listed twice.
      if (element && still.count(element.get())) {
        left.push_back(target);
        break;
      }
    }
  }
  return left;
}

std::vector<HMElementRef> HMNotificationsPressedFor(const HMNotificationScan& scan, const HMTargetList& pressed) {
  std::vector<HMElementRef> elements;
  auto add = [&](size_t index) {
    if (index < scan.notifications.size() && scan.notifications[index].element)
      elements.push_back(scan.notifications[index].element);
  };
  for (const HMDismissTarget& target : pressed) {
    if (const auto owner = scan.ownerOfTarget.find(target.element()); owner != scan.ownerOfTarget.end())
      add(owner->second);
    // A notification pressed for both directly and through its group appears twice.
    if (const std::vector<size_t>* members = membersOf(scan, target))
      for (size_t member : *members) add(member);
  }
  return elements;
}
