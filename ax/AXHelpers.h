// Typed readers of element attributes and the trust check. Every platform
// failure comes back as a plain no-value: null, an empty list, NaN or the
// null rectangle. The helpers never keep or release the element they get.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ax/AXInterface.h"
#include "ax/AXRef.h"

// True if this process may use the accessibility interface.
bool HMIsAccessibilityTrusted(bool prompt);
// 0 if trusted, 1 if not; writes a status-log and a diagnostics-log line
// (on the desktop both say how its switch stands, the second how to turn it on).
int HMRequestAccessibility(bool prompt);
// On the desktop while accessibility is unavailable, one line on how the user
// turns it on; empty otherwise and on the simulated system.
std::string HMAccessibilityHowToEnable();
// The command that turns the desktop's assistive technologies on: the
// accessibility bus launcher keeps org.a11y.Status.IsEnabled in this setting,
// whatever the desktop.
inline constexpr const char* kHMDesktopAccessibilityCommand =
    "gsettings set org.gnome.desktop.interface toolkit-accessibility true";

// The root element of a process (null for pid 0 or less).
HMElementRef HMApplicationElement(pid_t pid);
// The process that owns the element; 0 for null.
pid_t HMElementProcessIdentifier(AXUIElementRef element);

// The attribute's value, or null. A read that could not complete is tried
// again, up to attempts reads in all.
HMTypeRef HMCopyAttribute(AXUIElementRef element, std::string_view attribute, int attempts = 1);
// The attribute's value when it is an element, else null.
HMElementRef HMElementAttribute(AXUIElementRef element, std::string_view attribute);
// The elements of a list attribute in order (entries that are no element are
// skipped); empty on any failure. Retried like HMCopyAttribute.
std::vector<HMElementRef> HMElementListAttribute(AXUIElementRef element, std::string_view attribute,
                                                 int attempts = 1);

// Many attributes in one round trip: one entry per name, each the value or
// null by the same rule as HMCopyAttribute. A call that could not complete is
// tried again, up to attempts calls. *code (when given) is the last call's
// own code: kAXErrorInvalidUIElement says the element has gone, and then
// every entry is null.
std::vector<HMTypeRef> HMCopyAttributes(AXUIElementRef element, std::span<const std::string_view> attributes,
                                        int attempts = 1, AXError* code = nullptr);
// The elements of a list value in order (other entries skipped); empty for
// null or a value that is not a list.
std::vector<HMElementRef> HMElementsFromValue(CFTypeRef value);
// The readers' rules over a value already read (null gives no value).
std::optional<std::string> HMStringFromValue(CFTypeRef value);
CGPoint HMPointFromValue(CFTypeRef value);
CGSize HMSizeFromValue(CFTypeRef value);
// The frame from a position and a size as HMFrameForElement judges them.
CGRect HMFrameFromParts(CGPoint position, CGSize size);
// Text (a number as its decimal text, true as "1"), or nullopt.
std::optional<std::string> HMStringAttribute(AXUIElementRef element, std::string_view attribute);
// The action names in the element's order; empty on any failure. Retried
// like HMCopyAttribute.
// *code (when given) is the last call's code.
std::vector<std::string> HMActionNames(AXUIElementRef element, int attempts = 1, AXError* code = nullptr);
// The platform's code of the action.
AXError HMPerformAction(AXUIElementRef element, std::string_view action);
// The point or size, or NaN in both components.
CGPoint HMPointAttribute(AXUIElementRef element, std::string_view attribute);
CGSize HMSizeAttribute(AXUIElementRef element, std::string_view attribute);
// The frame from "AXPosition" and "AXSize", or CGRectNull.
CGRect HMFrameForElement(AXUIElementRef element);

// True when value is an accessibility element.
bool HMIsElement(CFTypeRef value);
// The same element of the same process.
bool HMSameElement(AXUIElementRef a, AXUIElementRef b);

// Reads of pid's elements so far that could not complete (kAXErrorCannotComplete
// on every attempt): a scan that saw this number move may have missed
// something.
uint64_t HMIncompleteReads(pid_t pid);

// True when the platform says the element is gone (invalid), also for null.
// A read that could not complete is tried again, up to attempts reads; one
// that keeps failing, or any other answer, counts as alive.
bool HMElementIsGone(AXUIElementRef element, int attempts = 1);
