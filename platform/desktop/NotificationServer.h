// The desktop's notification server: the owner of org.freedesktop.Notifications
// on the session bus.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <sys/types.h>

namespace hmdesktop {

struct ServerInfo {
  pid_t pid = 0;
  std::string uniqueName;  // on the session bus
  std::string name;        // GetServerInformation's name, "" when it does not answer
  std::string vendor;
  std::string version;
  std::string executable;  // the real path of the process's executable, "" when unknown
};

// The running server, or none when nobody owns the name (or there is no bus).
std::optional<ServerInfo> CurrentNotificationServer();

// The program name of an executable path ("/usr/lib/x/mate-notification-daemon"
// gives "mate-notification-daemon"); also the server's gettext domain.
std::string ProgramName(const std::string& executable);

// Servers without an accessibility tree that close all their notifications on
// request (dunst). The count of closed ones is taken from the server's
// NotificationClosed signals.
struct CloseAllOutcome {
  bool offered = false;  // false: the server has no such request
  int64_t before = 0;    // notifications the server held before
  int64_t closed = 0;    // NotificationClosed signals seen
  int64_t remaining = 0;
};
CloseAllOutcome CloseAllWithoutTree(const ServerInfo& server);

}  // namespace hmdesktop
