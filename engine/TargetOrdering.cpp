/*
 * Ranks scanned targets, drops those whose progress key is in a given set, and renders the head of
 * a list as text. Sorting and filtering return new lists, and the stable sort makes their order
 * interchangeable. The summary does not sort: "#0" is simply the first target it receives.
 */
#include "engine/TargetOrdering.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "logs/Format.h"

namespace {

constexpr size_t kSummaryEntries = 6;

CGPoint sortPoint(const HMDismissTarget& target) {
  // Infinite y puts a frameless target after framed ones of equal score; two frameless ones tie,
  // as infinity equals itself.
  if (CGRectIsNull(target.frame())) {
    const double inf = std::numeric_limits<double>::infinity();
    return {inf, inf};
  }
  return target.frame().origin;
}

bool comesBefore(const HMDismissTarget& a, const HMDismissTarget& b) {
  if (a.score() != b.score()) return a.score() > b.score();
  const CGPoint pa = sortPoint(a);
  const CGPoint pb = sortPoint(b);
  if (pa.y != pb.y) return pa.y < pb.y;
  // In one row the rightmost goes first: x=300 comes before x=100.
  if (pa.x != pb.x) return pa.x > pb.x;
  return false;
}

}  // namespace

std::string HMProgressIdentityKeyForTarget(const HMDismissTarget& target) {
  // Targets with equal action and snapshot share a key, so excluding one excludes its lookalikes.
  return HMFormat("%@|%@", target.action(), target.snapshot());
}

HMTargetList HMSortedTargets(const HMTargetList& targets) {
  HMTargetList sorted = targets;
  // Full ties keep their input order.
  std::stable_sort(sorted.begin(), sorted.end(), comesBefore);
  return sorted;
}

HMTargetList HMTargetsExcludingKeys(const HMTargetList& targets, const HMKeySet& keys) {
  if (keys.empty()) return targets;
  HMTargetList kept;
  for (const HMDismissTarget& target : targets) {
    if (!keys.contains(HMProgressIdentityKeyForTarget(target))) kept.push_back(target);
  }
  return kept;
}

std::string HMTopCandidateSummary(const HMTargetList& targets) {
  std::string summary;
  const size_t count = std::min(targets.size(), kSummaryEntries);
  for (size_t i = 0; i < count; ++i) {
    const HMDismissTarget& target = targets[i];
    const CGRect& f = target.frame();
    const std::string frame = CGRectIsNull(f) ? std::string("frame=null")
                                              : HMFormat("frame=(%.1f,%.1f,%.1f,%.1f)", f.origin.x,
                                                         f.origin.y, f.size.width, f.size.height);
    if (i > 0) summary += " | ";
    summary += HMFormat("#%ld score=%ld action=%@ reason=%@ %@ snapshot=%@", i, target.score(),
                        target.action(), target.reason(), frame, target.snapshot());
  }
  return summary;
}
