// Observers on the desktop: one application's AT-SPI events, received on a
// private connection to the accessibility bus whose descriptor is the run
// loop source, so callbacks run on the thread that serves the loop.
//
// The events stand for the platform's notifications so:
//   window:create                   -> AXWindowCreated (the window)
//   window:destroy                  -> AXUIElementDestroyed (the window)
//   object:children-changed:add     -> AXCreated (the child)
//   object:children-changed:remove  -> AXUIElementDestroyed (the child)
//   object:state-changed:showing    -> AXLayoutChanged (the object)
// A registration on the application hears its whole tree; one on an element
// hears the events about that element, and takes them from the application's.
#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/Accessibility.h"

namespace hmdesktop {

AXError ObserverCreate(pid_t pid, AXObserverCallback callback, AXObserverRef* out);
AXError ObserverAdd(AXObserverRef observer, AXUIElementRef element, std::string_view notification,
                    void* refcon);
AXError ObserverRemove(AXObserverRef observer, AXUIElementRef element, std::string_view notification);
CFRunLoopSourceRef ObserverSource(AXObserverRef observer);

// The platform's notification an AT-SPI event signal stands for ("" for
// none): interface and member of the signal, and its detail (first argument).
std::string NotificationOfEvent(std::string_view interface, std::string_view member, std::string_view detail);

}  // namespace hmdesktop
