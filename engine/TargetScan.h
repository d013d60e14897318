// The scan of Notification Center's tree: a breadth-first walk of every
// window that scores each element as a dismiss target.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ax/AXInterface.h"
#include "ax/AXRef.h"
#include "engine/TextMatching.h"

// One pressable dismiss target. Immutable; keeps its own reference to the
// element (null is allowed, for targets built without a tree).
class HMDismissTarget {
 public:
  // description: the element's "AXDescription" when the scan read it
  // (empty text for none), so counting alerts per app needs no second read.
  HMDismissTarget(AXUIElementRef element, std::string action, CGRect frame, int64_t score,
                  std::string snapshot, std::string reason,
                  std::optional<std::string> description = std::nullopt);

  AXUIElementRef element() const { return element_.get(); }
  const std::string& action() const { return action_; }
  const CGRect& frame() const { return frame_; }
  int64_t score() const { return score_; }
  const std::string& snapshot() const { return snapshot_; }
  const std::string& reason() const { return reason_; }
  const std::optional<std::string>& scannedDescription() const { return description_; }

 private:
  HMElementRef element_;
  std::string action_;
  CGRect frame_;
  int64_t score_;
  std::string snapshot_;
  std::string reason_;
  std::optional<std::string> description_;
};

// One entry of a breadth-first walk: the element and its ancestors' text.
class HMQueueItem {
 public:
  HMQueueItem(AXUIElementRef element, std::string context);
  AXUIElementRef element() const { return element_.get(); }
  const std::string& context() const { return context_; }

 private:
  HMElementRef element_;
  std::string context_;
};

using HMTargetList = std::vector<HMDismissTarget>;

inline constexpr std::array<std::string_view, 4> kHMCloseWords = {"close", "dismiss", "clear", "xmark"};
inline constexpr std::array<std::string_view, 3> kHMDismissWords = {"close", "dismiss", "clear"};
inline constexpr std::array<std::string_view, 18> kHMNegativeWords = {
    "reply",  "open", "options", "show", "view",  "accept", "decline", "allow",      "later",
    "snooze", "mute", "unmute",  "play", "pause", "call",   "manage",  "clear menu", "menu item"};
inline constexpr std::array<std::string_view, 1> kHMButtonWords = {"button"};
inline constexpr std::array<std::string_view, 1> kHMMenuWords = {"menu"};
inline constexpr std::array<std::string_view, 3> kHMMenuStructureWords = {"menu item", "menu bar", "menubar"};
inline constexpr std::array<std::string_view, 6> kHMNotificationContextWords = {
    "notification",        "axnotification", "stacked",
    "notification center", "from iphone",    "axnotificationlistitems"};
inline constexpr std::array<std::string_view, 1> kHMBannerSubroleWords = {"axnotificationcenter"};
inline constexpr std::array<std::string_view, 1> kHMStackSubroleWords = {"stack"};
inline constexpr std::array<std::string_view, 1> kHMWidgetWords = {"widget"};
inline constexpr std::array<std::string_view, 1> kHMCloseButtonSubroleWords = {"closebutton"};
// Controls that are never pressed to close anything, whatever their words.
inline constexpr std::array<std::string_view, 14> kHMNeverTargetRoles = {
    "AXCheckBox",  "AXRadioButton",  "AXSlider",      "AXTextField", "AXTextArea",
    "AXLink",      "AXPopUpButton",  "AXComboBox",    "AXDisclosureTriangle",
    "AXTabGroup",  "AXIncrementor",  "AXScrollBar",   "AXSearchField", "AXColorWell"};
inline constexpr std::array<std::string_view, 6> kHMNeverTargetSubroles = {
    "AXSwitch", "AXToggle", "AXTabButton", "AXSearchField", "AXSecureTextField", "AXDisclosureTriangle"};

inline constexpr int64_t kHMScanVisitLimit = 1400;
inline constexpr size_t kHMSnapshotLimit = 180;
inline constexpr int64_t kHMMinimumCandidateScore = 45;
inline constexpr int64_t kHMBannerSubroleScore = 220;
inline constexpr double kHMSmallFrameSide = 60;
inline constexpr int64_t kHMPruneMinimumScore = 150;
inline constexpr double kHMLargeFrameWidth = 120;
inline constexpr double kHMLargeFrameHeight = 80;
// A count a stack states is believed up to this.
inline constexpr int64_t kHMStatedCountLimit = 100000;

// ---- text functions ----

// The element's own text: role, subrole, role description, title,
// description, value and identifier, each lower-cased and compacted, the
// non-empty ones joined with blanks.
std::string HMSearchableContext(AXUIElementRef element);
// The same over role, subrole, role description and identifier only.
std::string HMStructuralContext(AXUIElementRef element);
// The first action whose shown name is one of the system's close or clear
// phrases (alone or with appName), unchanged; none otherwise. An app's own
// action that says more ("Close Issue") is never it.
std::optional<std::string> HMExplicitDismissAction(const std::vector<std::string>& actionNames,
                                                   std::string_view appName = {});
// Roles and subroles of controls that are never targets (check boxes,
// switches, fields, links, tabs, disclosure triangles...).
bool HMIsNeverTargetRole(std::string_view role, std::string_view subrole);
// True for a subrole, role description or identifier that marks one of
// Notification Center's widgets (weather, calendar, to-do...).
bool HMIsWidgetText(std::string_view text);
// A notification subrole that marks a stack of them.
bool HMIsStackSubrole(std::string_view subrole);
bool HMIsNotificationContext(std::string_view text);
bool HMIsNotificationBannerSubrole(std::string_view subrole);
// The context of an element: its own text alone at a root, otherwise the
// compacted ancestors' context, a blank and the own text.
std::string HMJoinContext(std::string_view parentContext, std::string_view ownText);

// ---- scoring ----

// What the scoring reads of one element, so the rule can run without a tree.
struct HMElementFacts {
  std::vector<std::string> actionNames;
  std::string role;
  std::string subrole;
  std::string structuralContext;
  // The element's own labels: title, description, value and help as read.
  std::vector<std::string> labels;
  // The app of the notification the element is in (empty when none).
  std::string appName;
  CGRect frame = CGRectNull;
  // Carried into the target when known.
  std::optional<std::string> description;
};

// The scoring rules over facts already read; element is only carried.
std::optional<HMDismissTarget> HMCandidateFromFacts(AXUIElementRef element, const HMElementFacts& facts,
                                                    std::string_view context, std::string_view ownText);
// True for a confident (score >= 150) compact (or frameless) target: the
// control itself, so the walk does not go below it.
bool HMShouldPruneDescendantsAfterCandidate(const HMDismissTarget& target);
// "%@|%@" of action and snapshot without a frame, else action, the rounded
// x, y, width, height and the snapshot joined with "|".
std::string HMDeduplicationKeyForTarget(const HMDismissTarget& target);
// Rounds half away from zero the way the keys need it (-0.3 gives -0).
double HMRoundHalfAwayFromZero(double value);
// Whole milliseconds of seconds, halves away from zero.
int64_t HMMilliseconds(double seconds);

// ---- the walk ----

// One item per element child under "AXChildren", "AXRows", "AXVisibleChildren".
std::vector<HMQueueItem> HMChildQueueItems(AXUIElementRef element, const std::string& context);
// The elements of the application's "AXWindows", in order.
std::vector<HMElementRef> HMNotificationWindows(AXUIElementRef application);
// Every target of every window, de-duplicated across windows.
HMTargetList HMCurrentTargets(AXUIElementRef application);

// One notification on screen, as a count sees it: the element whose leaving
// means the notification left, and the key look-alike notifications share.
// hasTarget is false for a notification none of whose controls is known.
struct HMScannedNotification {
  HMElementRef element;
  std::string key;
  bool hasTarget = false;
  // The element's "AXDescription" as the scan read it ("App, Title, Body").
  std::string description;
  // How many notifications it stands for: a stack that shows none of its
  // own as notifications counts what it holds.
  int64_t count = 1;
};

// A scan that also tells what it saw of the notifications themselves.
// Notifications are the elements with a notification subrole (a stack
// counts only when it shows none inside, and then for what it holds); a
// control that stands for a group of notifications (a stack's Clear All, a
// per-app clear button) is not one, and an element that is neither in a
// notification nor such a control (a widget) is no target and no notification.
struct HMNotificationScan {
  HMTargetList targets;
  std::vector<HMScannedNotification> notifications;
  // Notification Center's own element no longer answers (the process is
  // gone): nothing this scan missed went away by a press.
  bool applicationGone = false;
  // The permission was withdrawn: every read was refused.
  bool accessDenied = false;
  // Notification Center let a call run out of its time limit (it hangs):
  // what the scan missed says nothing about the tree.
  bool unresponsive = false;
  // Some read could not complete even when tried again: the scan may have
  // missed notifications, so it cannot tell that none are left.
  bool readFailed = false;
  // A window's walk stopped at its visit limit with elements still to
  // read: there may be more notifications than the scan shows.
  bool visitLimitReached = false;
  // The elements such a walk left unread outside the notifications it saw.
  std::vector<HMElementRef> unvisited;
  // Elements seen that count through another of notifications: a stack
  // showing its members (they count), an element inside a stack that shows
  // none (the stack counts what it holds).
  std::vector<HMElementRef> countedWithin;
  // The notification each target belongs to, by the target's element: its
  // index in notifications. Group controls belong to none.
  std::unordered_map<AXUIElementRef, size_t> ownerOfTarget;
  // The notifications each group control clears, by the control's element:
  // indices in notifications (empty when its group is already gone).
  std::unordered_map<AXUIElementRef, std::vector<size_t>> membersOfGroup;
};

// True for a subrole that plainly marks a notification or a stack of them.
bool HMIsNotificationSubrole(std::string_view subrole);
// The notifications a scan shows, each stack counted for what it holds.
int64_t HMShownNotificationCount(const HMNotificationScan& scan);
// Called during a scan, on its thread, with the scan so far once what is
// pressed first can no longer change (only where a group control stands for
// every notification still to be read).
using HMSettledScan = std::function<void(const HMNotificationScan& partial)>;
HMNotificationScan HMScanNotificationCenter(AXUIElementRef application, const HMSettledScan& settled = {});
// The notification the target belongs to in scan, or null.
const HMScannedNotification* HMNotificationOfTarget(const HMNotificationScan& scan,
                                                    const HMDismissTarget& target);
