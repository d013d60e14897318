/*
 * Explains in words why the toolkit would find no display, or returns nullopt when one looks
 * usable. QT_QPA_PLATFORM selects the checks: X is tested by really connecting, Wayland only by
 * looking for its socket.
 */
#include "platform/Display.h"

#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <string_view>

#include <xcb/xcb.h>

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::optional<std::string> xProblem() {
  const std::string display = environment("DISPLAY");
  if (display.empty()) return "DISPLAY is not set";
  xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
  // xcb_connect returns an object even when it fails, so the error state decides, and the object
  // is released either way.
  const bool ok = conn && !xcb_connection_has_error(conn);
  if (conn) xcb_disconnect(conn);
  if (ok) return std::nullopt;
  return "cannot open display " + display;
}

std::optional<std::string> waylandProblem() {
  std::string socket = environment("WAYLAND_DISPLAY");
  if (socket.empty()) return "WAYLAND_DISPLAY is not set";
  // A relative name is taken from the runtime directory: "wayland-0" becomes
  // "/run/user/1000/wayland-0".
  if (socket.front() != '/') socket = environment("XDG_RUNTIME_DIR") + "/" + socket;
  struct stat st {};
  if (stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return std::nullopt;
  return "cannot open Wayland display " + socket;
}

// One entry of QT_QPA_PLATFORM: a platform name with optional ":options".
std::optional<std::string> platformProblem(std::string_view entry) {
  const std::string_view name = entry.substr(0, entry.find(':'));
  if (name.empty() || name == "xcb") return xProblem();
  // The prefix test also covers variants such as "wayland-egl".
  if (name.rfind("wayland", 0) == 0) return waylandProblem();
  return std::nullopt;  // offscreen, minimal, vnc...: no display needed
}

}  // namespace

std::optional<std::string> HMDisplayProblem() {
  const std::string platforms = environment("QT_QPA_PLATFORM");
  if (platforms.empty()) return xProblem();
  // The toolkit tries a ";" list in order: one usable entry is enough.
  std::optional<std::string> first;
  std::istringstream list(platforms);
  for (std::string entry; std::getline(list, entry, ';');) {
    std::optional<std::string> problem = platformProblem(entry);
    if (!problem) return std::nullopt;
    // The toolkit's first choice gives the message: if both entries of "wayland;xcb" fail, the
    // Wayland problem is returned.
    if (!first) first = problem;
  }
  return first;
}
