// Whether the menu-bar application has somewhere to show itself. Asked
// before the toolkit starts, which would otherwise end the process with an
// abort when it finds no display.
#pragma once

#include <optional>
#include <string>

// Nothing when the toolkit's platform can start: an X display that accepts
// a connection, a Wayland socket, or a platform that needs no display
// (QT_QPA_PLATFORM=offscreen and the like). Otherwise the problem in a few
// words, e.g. "DISPLAY is not set" or "cannot open display :7".
std::optional<std::string> HMDisplayProblem();
