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
  std::string program;     // the server's program name (gnome-shell behind its proxy)
  std::string shell;       // GNOME Shell's own connection, the owner of org.gnome.Shell; "" elsewhere
};

// The running server, or none when nobody owns the name (or there is no bus).
std::optional<ServerInfo> CurrentNotificationServer();

// Whether the connection answers a ping within the messaging limit.
bool ServerAnswers(const std::string& uniqueName);

// Whether the server of that process no longer owns the name or no longer
// answers.
bool ServerLost(pid_t pid);

// The program name of an executable path ("/usr/lib/x/mate-notification-daemon"
// gives "mate-notification-daemon"); also the server's gettext domain.
std::string ProgramName(const std::string& executable);

// Servers without an accessibility tree that close all their notifications on
// request (dunst). The count of closed ones is taken from the server's
// NotificationClosed signals.
struct CloseAllOutcome {
  bool offered = false;   // false: the server has no such request
  bool answered = true;   // the server answered the request
  int64_t before = 0;     // notifications the server held before
  int64_t closed = 0;    // NotificationClosed signals seen
  int64_t remaining = 0;
};
CloseAllOutcome CloseAllWithoutTree(const ServerInfo& server);

// Servers whose tree offers no pressable close control, closed one number
// at a time through the notification protocol: every number from `from` up
// to the newest, learnt by posting one notification of our own (closed with
// the rest). Servers number upwards and list nothing they show.
struct CloseByNumberOutcome {
  bool offered = false;    // the server took our own notification
  bool answered = true;    // false: it did not answer our notification
  int64_t closed = 0;      // NotificationClosed confirmations, ours not counted
  uint32_t last = 0;       // the newest number, ours: the next run starts after it
  bool confirmed = false;  // the server answered after its last confirmation
  bool broken = false;     // our own connection or monitor failed: the count is not whole
};
// Our own notification goes to poster, which may be a proxy that tells the
// server who sent it; the numbers are closed at destination.
CloseByNumberOutcome CloseByNumber(const std::string& destination, const std::string& poster, uint32_t from);

struct CloseByNumberRoute {
  std::string server;             // its name for the outcome
  std::string name;               // the route's name for the diagnostics
  std::string destination;        // the connection whose CloseNotification closes any sender's
  std::string poster;             // where our own notification is posted
  bool appNotifications = false;  // also the applications' own notifications (org.gtk.Notifications)
};
// The route for servers whose tree has no close control to press (Xfce's
// bubbles have none; GNOME Shell's close buttons have no action).
std::optional<CloseByNumberRoute> RouteByNumber(const ServerInfo& server);

// The applications' own notifications that GNOME Shell lists in its saved
// list at path, removed with org.gtk.Notifications.RemoveNotification at
// destination and counted as confirmed when gone from the list the shell
// saves again before it answers.
struct AppNotificationsOutcome {
  bool readable = true;   // false: the list could not be read, before or after
  int64_t before = 0;     // listed before
  int64_t closed = 0;     // listed before and gone after
  int64_t remaining = 0;  // listed after
};
AppNotificationsOutcome RemoveAppNotifications(const std::string& destination, const std::string& path);

// Where the previous run stopped with this destination (0: never, or
// another connection, whose numbers start again), kept in a file.
uint32_t StoredNumber(const std::string& path, const std::string& destination);
void StoreNumber(const std::string& path, const std::string& destination, uint32_t number);

}  // namespace hmdesktop
