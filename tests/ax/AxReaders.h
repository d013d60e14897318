// Small readers over the accessibility interface, for tests and the probe.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "ax/AXHelpers.h"

namespace axtest {

inline std::vector<HMElementRef> Elements(AXUIElementRef element, const char* attribute) {
  std::vector<HMElementRef> out;
  HMTypeRef value = HMCopyAttribute(element, attribute);
  // A missing attribute and one that is not a list both give an empty result, so callers need no
  // check of their own.
  if (!value || CFGetTypeID(value.get()) != CFArrayGetTypeID()) return out;
  auto list = reinterpret_cast<CFArrayRef>(value.get());
  for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
    CFTypeRef entry = CFArrayGetValueAtIndex(list, i);
    // The array only lends its entries and is released on return, so each element is retained.
    // Entries that are not elements are dropped.
    if (HMIsElement(entry)) out.push_back(HMElementRef::retain(reinterpret_cast<AXUIElementRef>(entry)));
  }
  return out;
}

// Every element below the application element, breadth first.
inline std::vector<HMElementRef> AllElements(AXUIElementRef app) {
  std::vector<HMElementRef> out;
  std::deque<HMElementRef> queue;
  for (auto& w : Elements(app, "AXWindows")) queue.push_back(w);
  while (!queue.empty()) {
    HMElementRef e = queue.front();
    queue.pop_front();
    for (auto& child : Elements(e.get(), "AXChildren")) queue.push_back(child);
    // Moved only after its children were read, since the move empties e.
    out.push_back(std::move(e));
  }
  return out;
}

// Reads the whole tree first and tests afterwards, so pred may make calls of its own without
// disturbing the walk.
template <typename Pred>
std::vector<HMElementRef> Matching(AXUIElementRef app, Pred pred) {
  std::vector<HMElementRef> out;
  for (auto& e : AllElements(app))
    if (pred(e.get())) out.push_back(e);
  return out;
}

// The first match in breadth-first order, or an empty reference when there is none.
inline HMElementRef ByIdentifier(AXUIElementRef app, const std::string& identifier) {
  auto found =
      Matching(app, [&](AXUIElementRef e) { return HMStringAttribute(e, "AXIdentifier") == identifier; });
  return found.empty() ? HMElementRef() : found.front();
}

inline bool IsNotificationSubrole(AXUIElementRef e) {
  // An element without a subrole gives an empty optional, which equals neither name.
  auto subrole = HMStringAttribute(e, "AXSubrole");
  return subrole == "AXNotificationCenterAlert" || subrole == "AXNotificationCenterBanner";
}

}  // namespace axtest
