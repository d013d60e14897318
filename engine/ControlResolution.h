// Resolution of a large "AXPress" target (a whole banner) to the control
// that really dismisses it: the close or cancel button the element names,
// or the best dismiss control of a short walk of its own subtree.
#pragma once

#include <optional>

#include "engine/TargetScan.h"

inline constexpr int64_t kHMAttributeControlScore = 260;
inline constexpr int64_t kHMSubtreeVisitLimit = 120;
inline constexpr double kHMSubtreeSmallSide = 80;
inline constexpr double kHMTopRightishDistance = 40;
inline constexpr double kHMNearTopDistance = 36;
inline constexpr std::array<std::string_view, 1> kHMClearWords = {"clear"};

// The target to press: the given one when its action already dismisses or
// it is not large (over 120 wide or 80 high), else the replacement found;
// a large one without a close control comes back without an element
// (nothing to press).
HMDismissTarget HMResolvedTarget(const HMDismissTarget& target);
// A target (score 260) for the control in "AXCloseButton" or "AXCancelButton".
std::optional<HMDismissTarget> HMCloseControlAttributeTarget(AXUIElementRef element);
// The best dismiss control under and including root (at most 120 visits);
// the first of equal scores in breadth-first order wins.
std::optional<HMDismissTarget> HMFocusedDismissControlInSubtree(AXUIElementRef root);
// True when the action contains "clear" in any letter case.
bool HMTargetUsesClearAction(const HMDismissTarget& target);
