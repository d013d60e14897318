// The platform's accessibility operations on a real Linux desktop:
// AT-SPI objects seen as the platform's elements, roles and attributes.
//
// An element is (process, handle); handle 0 is the application, every other
// handle stands for one AT-SPI object of that process. What the engine reads
// maps so:
//   roles       window/frame/alert/notification/dialog -> AXWindow,
//               panel/filler/section/grouping -> AXGroup, push button -> AXButton,
//               label/static -> AXStaticText, heading -> AXHeading
//   subrole     a top-level window of the notification server -> AXNotificationCenterAlert
//   texts       name -> AXTitle, description -> AXDescription, text -> AXValue,
//               role name -> AXRoleDescription, the object's own id -> AXIdentifier
//   geometry    extents -> AXPosition, AXSize
//   structure   showing children -> AXChildren (AXWindows on the application)
//   actions     click, press or activate -> AXPress
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "platform/Accessibility.h"
#include "platform/NotificationHost.h"
#include "platform/RunningApplications.h"
#include "platform/desktop/AtspiTree.h"

namespace hmdesktop {

AXError CopyAttribute(AXUIElementRef element, std::string_view attribute, CFTypeRef* value);
AXError CopyActionNames(AXUIElementRef element, CFArrayRef* names);
AXError PerformAction(AXUIElementRef element, std::string_view action);
// The limit of every bus call from now on; 0 or less restores the 6 s default.
void SetMessagingTimeout(float seconds);

// The accessibility bus answers and the desktop has accessibility switched on
// (org.a11y.Status.IsEnabled).
bool AccessibilityEnabled();
// The desktop's switch alone (org.a11y.Status.IsEnabled on the session bus).
bool AccessibilitySwitchOn();
// Whether the accessibility bus answers at all.
bool AccessibilityBusAnswers();

// The notification server as a running application, when it has an
// accessibility tree: its process, bundle identifier com.apple.notificationcenterui
// (the part it plays) and the server's name.
std::optional<HMRunningApplication> NotificationCenterApplication();

// The close words this desktop's server speaks: the description of its
// close control, in English and in the language the server runs in (from
// the server's own message catalog).
std::vector<std::string> ServerCloseWords();

// One line about the notification server for the diagnostics log: its
// name, and why it cannot be cleared when that is known; "" without one.
std::string ServerNote();

// The element handle of an object of pid's application (0 for its root),
// and the object of a handle (the root found through the registry).
uint64_t HandleOfObject(pid_t pid, const ObjectRef& object);
std::optional<ObjectRef> ObjectOfHandle(pid_t pid, uint64_t handle);

}  // namespace hmdesktop
