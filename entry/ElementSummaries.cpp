/*
 * Builds the readable description of an accessibility element that the observation mode prints.
 * The full summary joins the element's own role, frame, actions and context with a shorter summary
 * of its close, cancel and default buttons. Absent values become fixed words, so the fields keep
 * their places in the output.
 */
#include "entry/ElementSummaries.h"

#include <optional>
#include <vector>

#include "ax/AXHelpers.h"
#include "engine/TargetScan.h"
#include "logs/Format.h"

namespace {

std::string joinedActions(AXUIElementRef element) {
  std::vector<std::string> actions = HMActionNames(element);
  // Distinguishes an element without actions from a field that was cut off.
  if (actions.empty()) return "(none)";
  std::string joined;
  for (const std::string& action : actions) {
    if (!joined.empty()) joined += ",";
    joined += action;
  }
  return joined;
}

std::string contextOrEmpty(AXUIElementRef element) {
  std::string context = HMSearchableContext(element);
  return context.empty() ? "(empty)" : context;
}

std::string textOrNone(AXUIElementRef element, std::string_view attribute) {
  std::optional<std::string> text = HMStringAttribute(element, attribute);
  // A missing attribute and an empty one read the same.
  return text && !text->empty() ? *text : "(none)";
}

}  // namespace

std::string HMFrameSummary(const CGRect& frame) {
  // The null rectangle has an infinite origin, which would otherwise be printed as numbers.
  if (CGRectIsNull(frame)) return "null";
  return HMFormat("(%.1f,%.1f,%.1f,%.1f)", frame.origin.x, frame.origin.y, frame.size.width,
                  frame.size.height);
}

std::string HMAttributeButtonSummary(AXUIElementRef element, std::string_view attribute) {
  const HMElementRef buttonRef = HMElementAttribute(element, attribute);
  if (!buttonRef) return "none";
  // Borrowed from buttonRef, which must stay alive until the summary is built.
  const AXUIElementRef button = buttonRef.get();
  return HMFormat("context=%@ actions=%@ frame=%@", contextOrEmpty(button), joinedActions(button),
                  HMFrameSummary(HMFrameForElement(button)));
}

// Texts go in as they are, line feeds included; a caller that needs one line must escape the
// result, as the observation mode does.
std::string HMElementDebugSummary(AXUIElementRef element) {
  return HMFormat(
      "role=%@ subrole=%@ frame=%@ actions=%@ context=%@ closeButton=%@ cancelButton=%@ "
      "defaultButton=%@",
      textOrNone(element, "AXRole"), textOrNone(element, "AXSubrole"),
      HMFrameSummary(HMFrameForElement(element)), joinedActions(element), contextOrEmpty(element),
      HMAttributeButtonSummary(element, "AXCloseButton"), HMAttributeButtonSummary(element, "AXCancelButton"),
      HMAttributeButtonSummary(element, "AXDefaultButton"));
}
