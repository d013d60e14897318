// A real desktop session for tests: Xvfb, a private session bus whose only
// service is the accessibility bus (so D-Bus never starts a notification
// server of its own accord), accessibility switched on, and the notification
// servers that Debian ships, started by their full paths. Everything it
// starts is stopped when it goes away.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace hmtest {

struct NotificationServer {
  const char* name;                           // the program name
  const char* path;                           // where Debian installs it
  std::array<const char*, 4> arguments = {};  // its arguments, up to the first null
  // GNOME Shell: the session bus starts its protocol proxy, a system bus
  // must answer (the session's stands in), and applications it knows post.
  bool gnome = false;
};

inline constexpr NotificationServer kMate = {"mate-notification-daemon",
                                             "/usr/lib/mate-notification-daemon/mate-notification-daemon"};
inline constexpr NotificationServer kNotificationDaemon = {
    "notification-daemon", "/usr/lib/notification-daemon/notification-daemon"};
inline constexpr NotificationServer kXfce = {"xfce4-notifyd",
                                             "/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd"};
inline constexpr NotificationServer kDunst = {"dunst", "/usr/bin/dunst"};
// Qt 5 servers.
inline constexpr NotificationServer kLxqt = {"lxqt-notificationd", "/usr/bin/lxqt-notificationd"};
// KDE Plasma's notification applet on its own, as plasmashell runs it.
inline constexpr NotificationServer kPlasma = {
    "plasmawindowed", "/usr/bin/plasmawindowed", {"org.kde.plasma.notifications"}};
// Headless: it draws on a virtual monitor of its own, not on the display.
inline constexpr NotificationServer kGnomeShell = {
    "gnome-shell",
    "/usr/bin/gnome-shell",
    {"--headless", "--virtual-monitor", "1280x800", "--wayland"},
    true};
// The applications whose desktop entries the session gives GNOME Shell.
inline constexpr const char* kGnomeApps[] = {"org.example.Mail", "org.example.Chat"};

class DesktopSession {
 public:
  // language: LANGUAGE for everything the session starts ("" for English);
  // accessibility: the desktop's assistive-technologies switch at the start.
  DesktopSession(const ScratchEnv& scratch, const std::string& language = "", bool accessibility = true);
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // Empty when the session came up; else what failed.
  const std::string& error() const { return error_; }
  // The variables a process of this session needs.
  EnvOverrides env() const;
  // Sets them in this process, before its first platform call picks the system.
  void join() const;

  // Sets the desktop's assistive-technologies switch (org.a11y.Status.IsEnabled).
  bool setAccessibility(bool on);

  // Starts the server and waits until it answers GetServerInformation.
  bool startServer(const NotificationServer& server);
  // The server still runs and answers GetServerInformation.
  bool serverAnswers();
  // The started server's process (-1 when none).
  pid_t serverPid() const { return server_ ? server_->pid() : -1; }
  // What the server wrote to its standard output and error.
  std::string serverOutput() const;
  // Posts an application notification as GApplication does
  // (org.gtk.Notifications.AddNotification), with buttons ("Reply") if asked.
  bool postAppNotification(const std::string& app, const std::string& id, const std::string& title,
                           bool buttons = false);
  // GNOME Shell's saved list of the application notifications it holds.
  std::string savedAppNotificationsPath() const;
  // Starts dbus-monitor on the notification signals and posts; waits until it listens.
  bool startMonitor();
  // Notifications posted to the server since the monitor started.
  int posted() const;
  int closedSignals() const;
  int actionSignals() const;

  // Posts with notify-send -t 0; with actions ("yes=Yes") the sender stays
  // to hear an answer, and prints any action invoked.
  bool post(const std::string& title, const std::string& body, const std::vector<std::string>& actions = {},
            bool critical = false);
  // The five of every clearing test: two with actions (one of them named
  // "Close", an answer to its sender like any other), one critical.
  bool postFive();
  // What the senders that waited for an answer printed (the action keys invoked).
  std::string senderAnswers() const;
  // Waits until every sender that waited has exited (its notification closed).
  bool sendersDone(double seconds);

  // The number of showing top-level windows of the server's accessibility
  // application (-1 when it has none), read by a helper process.
  int bubbles() const;
  // Runs hollowmere (the plain build) in this session with the arguments.
  ProcessResult hollowmere(const std::vector<std::string>& arguments, const EnvOverrides& extra = {},
                           double timeoutSeconds = 60) const;

 private:
  bool fail(const std::string& what);
  std::string dir_;
  std::string language_;
  std::string display_;
  std::string busAddress_;
  std::string error_;
  bool gnome_ = false;
  std::string owner_;  // the server's connection, the owner of org.freedesktop.Notifications
  std::unique_ptr<ChildProcess> xvfb_;
  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> launcher_;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> monitor_;
  std::vector<std::unique_ptr<ChildProcess>> senders_;
};

// The helper that counts bubbles (built beside the tests).
std::string BubbleProbeExecutable();

}  // namespace hmtest
