// Typed readers of element attributes and the trust check. Every platform
// failure comes back as a plain no-value: null, an empty list, NaN or the
// null rectangle. The helpers never keep or release the element they get.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ax/AXInterface.h"
#include "ax/AXRef.h"

// True if this process may use the accessibility interface.
bool HMIsAccessibilityTrusted(bool prompt);
// 0 if trusted, 1 if not; writes a status-log and a diagnostics-log line.
int HMRequestAccessibility(bool prompt);

// The attribute's value, or null.
HMTypeRef HMCopyAttribute(AXUIElementRef element, std::string_view attribute);
// Text (a number as its decimal text, true as "1"), or nullopt.
std::optional<std::string> HMStringAttribute(AXUIElementRef element, std::string_view attribute);
// The action names in the element's order; empty on any failure.
std::vector<std::string> HMActionNames(AXUIElementRef element);
// The point or size, or NaN in both components.
CGPoint HMPointAttribute(AXUIElementRef element, std::string_view attribute);
CGSize HMSizeAttribute(AXUIElementRef element, std::string_view attribute);
// The frame from "AXPosition" and "AXSize", or CGRectNull.
CGRect HMFrameForElement(AXUIElementRef element);

// True when value is an accessibility element.
bool HMIsElement(CFTypeRef value);
