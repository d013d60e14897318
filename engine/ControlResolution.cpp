/*
 * Replaces a press that could open the app with one on a control that closes the notification.
 * HMResolvedTarget first asks the element for its named close or cancel button and only then walks
 * the subtree, where focusedCandidate judges each element and the highest score wins. Refusals
 * come before scoring, so points rank permitted controls and cannot rescue a refused one. When
 * both ways fail, the target comes back without an element, which callers must expect.
 */
#include "engine/ControlResolution.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_set>

#include "ax/AXHelpers.h"
#include "engine/ClosePhrases.h"
#include "engine/DismissWords.h"

namespace {

// Tried in this order, so a usable close button wins over a cancel button.
constexpr std::array<std::string_view, 2> kCloseControlAttributes = {"AXCloseButton", "AXCancelButton"};

// A null frame is not large, so HMResolvedTarget returns such a target unchanged.
bool isLarge(const CGRect& frame) {
  return !CGRectIsNull(frame) &&
         (frame.size.width > kHMLargeFrameWidth || frame.size.height > kHMLargeFrameHeight);
}

bool menuLike(const std::string& role, const std::string& subrole, AXUIElementRef element) {
  return HMStringContainsAny(role, kHMMenuWords) || HMStringContainsAny(subrole, kHMMenuWords) ||
         HMStringContainsAny(HMStructuralContext(element), kHMMenuStructureWords);
}

// Title, description, value and help: what the control says of itself.
bool labelIsClosePhrase(AXUIElementRef element, const std::string& appName, bool* labelled) {
  // One matching text is enough, even when another of the four says something else.
  bool phrase = false;
  *labelled = false;
  for (std::string_view name : {"AXTitle", "AXDescription", "AXValue", "AXHelp"}) {
    const std::string label = HMStringAttribute(element, name).value_or("");
    // Blank or punctuation-only text does not count as a label.
    if (HMNormalizedPhrase(label).empty()) continue;
    *labelled = true;
    phrase = phrase || HMSystemClosePhrases().matches(label, appName);
  }
  return phrase;
}

std::optional<HMDismissTarget> focusedCandidate(AXUIElementRef element, const std::string& context,
                                                const std::string& ownText, const CGRect& rootFrame,
                                                const std::string& appName) {
  const std::string role = HMStringAttribute(element, "AXRole").value_or("");
  const std::string subrole = HMStringAttribute(element, "AXSubrole").value_or("");
  const std::vector<std::string> actions = HMActionNames(element);
  const CGRect frame = HMFrameForElement(element);
  const bool hasFrame = !CGRectIsNull(frame);
  // Without a frame a control is not small, so only an explicit dismiss action can qualify it
  // below.
  const bool small =
      hasFrame && frame.size.width <= kHMSubtreeSmallSide && frame.size.height <= kHMSubtreeSmallSide;
  const std::optional<std::string> explicitAction = HMExplicitDismissAction(actions, appName);
  const std::string& snapshot = ownText.empty() ? context : ownText;

  // Returned ahead of the menu and label checks, as a banner's label is its message. The fixed 200
  // can still be beaten: a small "Close" button with only AXPress reaches 120+30+20+20=190, and
  // 220 at the root's right edge.
  if (explicitAction && HMIsNotificationBannerSubrole(subrole)) {
    return HMDismissTarget(element, *explicitAction, frame, 200, snapshot, "focused-notification-subrole");
  }
  if (menuLike(role, subrole, element) || HMIsNeverTargetRole(role, subrole)) return std::nullopt;
  // The control's own label decides: one that names anything but the
  // system's close phrase is the app's own ("Delete", "Close Issue").
  bool labelled = false;
  // A close-button subrole makes up for a label that is in no phrase list.
  const bool closeWords = labelIsClosePhrase(element, appName, &labelled) ||
                          HMStringContainsAny(subrole, kHMCloseButtonSubroleWords);
  // An unlabelled control goes on to the checks below, and an explicit dismiss action outweighs a
  // foreign label.
  if (labelled && !closeWords && !explicitAction) return std::nullopt;
  const bool pressable = std::find(actions.begin(), actions.end(), "AXPress") != actions.end();
  // With an explicit action, a small frame or close words must back it; without one, the control
  // must be small and offer AXPress. A 300 wide element with only AXPress is refused even when it
  // is labelled "Close".
  if (!((small || explicitAction) && (explicitAction || pressable) && (small || closeWords)))
    return std::nullopt;
  // Never a wrong press from here: no control that answers the notification
  // (reply, open, options...), and none whose press opens the app: a plain
  // press on something that is no button and says nothing of closing (the
  // app's icon, the text).
  if (HMDismissWords().negative().matches(ownText)) return std::nullopt;
  if (!explicitAction && role != "AXButton" && !closeWords) return std::nullopt;

  int64_t score = explicitAction ? 180 : 120;
  std::string reason = explicitAction ? "focused-explicit-action" : "focused-press-fallback";
  auto add = [&](bool condition, int64_t points, std::string_view name) {
    if (!condition) return;
    score += points;
    reason += ",";
    reason += name;
  };
  add(closeWords, 30, "close-words");
  add(role == "AXButton", 20, "button-role");
  add(small, 20, "small-frame");
  // The context carries the ancestors' text too, so a silent button inside a notification can earn
  // these points.
  add(HMIsNotificationContext(context), 15, "notification-context");
  if (hasFrame && !CGRectIsNull(rootFrame)) {
    // Right edges are compared, not origins: a root from x 1000 to 1350 and a button from 1320 to
    // 1340 give 10, within the 40 allowed.
    const double dx =
        std::fabs((rootFrame.origin.x + rootFrame.size.width) - (frame.origin.x + frame.size.width));
    const double dy = std::fabs(frame.origin.y - rootFrame.origin.y);
    add(dx <= kHMTopRightishDistance, 30, "top-rightish");
    add(dy <= kHMNearTopDistance, 10, "near-top");
  }
  return HMDismissTarget(element, explicitAction.value_or("AXPress"), frame, score, snapshot, reason);
}

}  // namespace

HMDismissTarget HMResolvedTarget(const HMDismissTarget& target) {
  // "AXDismiss" shows as "dismiss", an English phrase, so such a target is kept whatever its size.
  if (HMSystemClosePhrases().matchesAction(target.action())) return target;
  if (!isLarge(target.frame())) return target;
  if (auto control = HMCloseControlAttributeTarget(target.element())) return *control;
  if (auto control = HMFocusedDismissControlInSubtree(target.element())) return *control;
  // Pressing the banner itself opens its app: without a close control the
  // notification stays, and the batch leaves it alone.
  return HMDismissTarget(nullptr, target.action(), target.frame(), target.score(), target.snapshot(),
                         target.reason());
}

std::optional<HMDismissTarget> HMCloseControlAttributeTarget(AXUIElementRef element) {
  for (std::string_view name : kCloseControlAttributes) {
    const HMElementRef controlRef = HMElementAttribute(element, name);
    if (!controlRef) continue;
    // Borrowed from controlRef, which has to stay in scope while control is used.
    const AXUIElementRef control = controlRef.get();
    const std::string ownText = HMSearchableContext(control);
    const std::vector<std::string> actions = HMActionNames(control);
    std::optional<std::string> action = HMExplicitDismissAction(actions);
    // The attribute already names the control's purpose, so a plain press will do, with no check
    // of label or size.
    if (!action && std::find(actions.begin(), actions.end(), "AXPress") != actions.end()) action = "AXPress";
    // A control that offers neither action leaves the next attribute to try.
    if (!action) continue;
    return HMDismissTarget(control, *action, HMFrameForElement(control), kHMAttributeControlScore,
                           ownText.empty() ? HMLowercase(name) : ownText,
                           "attribute-control:" + std::string(name));
  }
  return std::nullopt;
}

std::optional<HMDismissTarget> HMFocusedDismissControlInSubtree(AXUIElementRef root) {
  const std::string rootText = HMSearchableContext(root);
  const std::string description = HMStringAttribute(root, "AXDescription").value_or("");
  // The description's part before the first ", " is taken as the app's name: "Mail, New message"
  // gives "Mail". Without that separator the whole description is used.
  const std::string appName = description.substr(0, description.find(", "));
  const CGRect rootFrame = HMFrameForElement(root);
  std::deque<HMQueueItem> queue;
  queue.emplace_back(root, rootText);
  std::vector<HMElementRef> keepAlive;
  std::unordered_set<const void*> visitedIdentities;
  int64_t visited = 0;
  std::optional<HMDismissTarget> best;
  while (!queue.empty() && visited < kHMSubtreeVisitLimit) {
    HMQueueItem item = std::move(queue.front());
    queue.pop_front();
    // Identity is the element's address. A repeat is skipped before it is counted, so it uses up
    // none of the visit limit.
    if (!visitedIdentities.insert(item.element()).second) continue;
    // Holding each visited element keeps its address from being reused by a new one, which would
    // then be skipped as already seen.
    keepAlive.push_back(HMElementRef::retain(item.element()));
    ++visited;
    const std::string ownText = HMSearchableContext(item.element());
    const std::string context = HMJoinContext(item.context(), ownText);
    auto candidate = focusedCandidate(item.element(), context, ownText, rootFrame, appName);
    if (candidate && (!best || candidate->score() > best->score())) best = std::move(candidate);
    // Children are queued even when their parent was refused, since the close control may sit
    // below a plain container.
    for (auto& child : HMChildQueueItems(item.element(), context)) queue.push_back(std::move(child));
  }
  return best;
}

bool HMTargetUsesClearAction(const HMDismissTarget& target) {
  // Only the action counts: a control labelled "Clear All" but pressed through AXPress gives
  // false.
  return HMDismissWords().clear().matches(target.action());
}
