// One-line descriptions of an element for the observation mode.
#pragma once

#include <string>
#include <string_view>

#include "ax/AXInterface.h"

// "null" for the null rectangle, else "(%.1f,%.1f,%.1f,%.1f)".
std::string HMFrameSummary(const CGRect& frame);

// "context=%@ actions=%@ frame=%@" of the element held by the attribute, or
// "none" when the attribute holds no element.
std::string HMAttributeButtonSummary(AXUIElementRef element, std::string_view attribute);

// "role=%@ subrole=%@ frame=%@ actions=%@ context=%@ closeButton=%@
// cancelButton=%@ defaultButton=%@"; missing texts read "(none)", an empty
// context "(empty)".
std::string HMElementDebugSummary(AXUIElementRef element);
