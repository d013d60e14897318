#include "tests/platform/desktop/DesktopSession.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>

namespace hmtest {

namespace {

int countLines(const std::string& text, const std::string& needle) {
  int count = 0;
  for (const auto& line : SplitLines(text))
    if (line.find(needle) != std::string::npos) ++count;
  return count;
}

std::string firstLine(const std::string& path) {
  std::string text = ReadFile(path);
  auto newline = text.find('\n');
  return newline == std::string::npos ? std::string() : text.substr(0, newline);
}

}  // namespace

std::string BubbleProbeExecutable() { return BuildDir() + "/tests/platform/desktop/desktop_bubble_probe"; }

DesktopSession::DesktopSession(const ScratchEnv& scratch, const std::string& language, bool accessibility)
    : dir_(scratch.path("desktop")), language_(language) {
  // Nothing is started on demand: the accessibility bus is started below,
  // so D-Bus never starts a notification server of its own accord.
  std::filesystem::create_directories(dir_ + "/services");
  WriteFile(dir_ + "/session.conf",
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n  <type>session</type>\n  <listen>unix:dir=" +
                dir_ +
                "</listen>\n"
                "  <auth>EXTERNAL</auth>\n  <servicedir>" +
                dir_ +
                "/services</servicedir>\n"
                "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");

  // Xvfb picks a free display itself and tells it on descriptor 3. It keeps
  // its root window's properties when the last client leaves, as a desktop's
  // display does: Qt finds the accessibility bus there (AT_SPI_BUS).
  const std::string displayFile = dir_ + "/display";
  xvfb_ = std::make_unique<ChildProcess>(std::vector<std::string>{
      "/bin/bash", "-c",
      "exec /usr/bin/Xvfb -noreset -nolisten tcp -screen 0 1280x1024x24 -displayfd 3 3>'" + displayFile +
          "'"});
  if (!WaitFor([&] { return !firstLine(displayFile).empty() || !xvfb_->running(); }, 30) ||
      firstLine(displayFile).empty()) {
    fail("Xvfb did not start: " + xvfb_->err());
    return;
  }
  display_ = ":" + firstLine(displayFile);

  const std::string addressFile = dir_ + "/address";
  // The bus's children (the accessibility bus and what it starts) inherit
  // this environment. GSettings in memory: the launcher keeps its
  // accessibility switch there instead of in the user's settings.
  bus_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/bin/bash", "-c",
                               "exec /usr/bin/dbus-daemon --nofork --config-file='" + dir_ +
                                   "/session.conf' --print-address=3 3>'" + addressFile + "'"},
      EnvOverrides{{"DISPLAY", display_},
                   {"GSETTINGS_BACKEND", "memory"},
                   {"LANGUAGE", language_},
                   {"DBUS_SESSION_BUS_ADDRESS", ""},
                   {"AT_SPI_BUS_ADDRESS", ""}});
  if (!WaitFor([&] { return !firstLine(addressFile).empty() || !bus_->running(); }, 30) ||
      firstLine(addressFile).empty()) {
    fail("dbus-daemon did not start: " + bus_->err());
    return;
  }
  busAddress_ = firstLine(addressFile);

  // Started as a desktop session's autostart entry starts it: the bus at
  // once, its address on the root window.
  launcher_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, env());
  auto launched = [&] {
    return RunProcess({"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                       "/org/freedesktop/DBus", "org.freedesktop.DBus.GetNameOwner", "string:org.a11y.Bus"},
                      10, "", env())
               .exitCode == 0;
  };
  if (!WaitFor([&] { return launched() || !launcher_->running(); }, 30) || !launcher_->running()) {
    fail("the accessibility bus launcher did not start: " + launcher_->err());
    return;
  }
  if (!setAccessibility(accessibility)) return;
  // Settled as a logged-in desktop is: the accessibility bus and its
  // registry answer before anything else starts.
  ProcessResult address = RunProcess({"/usr/bin/dbus-send", "--session", "--print-reply=literal",
                                      "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"},
                                     30, "", env());
  std::string a11y = address.out;
  a11y.erase(0, a11y.find_first_not_of(" \n"));
  a11y.erase(a11y.find_last_not_of(" \n") + 1);
  auto registryAnswers = [&] {
    return RunProcess(
               {"/usr/bin/dbus-send", "--bus=" + a11y, "--print-reply", "--dest=org.a11y.atspi.Registry",
                "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible.GetChildren"},
               10, "", env())
               .exitCode == 0;
  };
  if (address.exitCode != 0 || a11y.empty() || !WaitFor(registryAnswers, 30))
    fail("the accessibility bus does not answer: " + address.err);
}

DesktopSession::~DesktopSession() {
  for (auto& sender : senders_) sender->stop();
  if (monitor_) monitor_->stop();
  if (server_) server_->stop();
  // The launcher takes its bus and registry with it.
  if (launcher_) launcher_->stop();
  if (bus_) bus_->stop();
  if (xvfb_) xvfb_->stop();
}

void DesktopSession::join() const {
  for (const auto& [name, value] : env()) {
    if (value.empty()) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
}

bool DesktopSession::setAccessibility(bool on) {
  ProcessResult set =
      RunProcess({"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                  "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                  std::string("variant:boolean:") + (on ? "true" : "false")},
                 30, "", env());
  return set.exitCode == 0 || fail("the accessibility switch could not be set: " + set.err);
}

bool DesktopSession::fail(const std::string& what) {
  if (error_.empty()) error_ = what;
  return false;
}

EnvOverrides DesktopSession::env() const {
  return {{"DISPLAY", display_},
          {"DBUS_SESSION_BUS_ADDRESS", busAddress_},
          {"AT_SPI_BUS_ADDRESS", ""},
          {"GSETTINGS_BACKEND", "memory"},
          {"LANGUAGE", language_},
          {"LANG", "C.UTF-8"},
          {"LC_ALL", ""},
          {"NO_AT_BRIDGE", ""},
          {"HM_PLATFORM", "desktop"}};
}

bool DesktopSession::startServer(const NotificationServer& server) {
  std::vector<std::string> argv = {server.path};
  for (const char* argument : server.arguments) {
    if (!argument) break;
    argv.push_back(argument);
  }
  EnvOverrides environment = env();
  gnome_ = server.gnome;
  if (server.gnome) {
    // The proxy that owns the protocol's name, started by the bus when the
    // shell asks for it; the bus reads its service files again at once.
    const std::string service = "org.gnome.Shell.Notifications.service";
    WriteFile(dir_ + "/services/" + service, ReadFile("/usr/share/dbus-1/services/" + service));
    ProcessResult reload =
        RunProcess({"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                    "/org/freedesktop/DBus", "org.freedesktop.DBus.ReloadConfig"},
                   30, "", env());
    if (reload.exitCode != 0) return fail("the bus did not reload its services: " + reload.err);
    // The shell only takes notifications of applications it has entries for.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (!data) return fail("no XDG_DATA_HOME");
    std::filesystem::create_directories(std::string(data) + "/applications");
    for (const char* app : kGnomeApps)
      WriteFile(std::string(data) + "/applications/" + app + ".desktop",
                std::string("[Desktop Entry]\nType=Application\nName=") + app + "\nExec=/bin/true\n");
    environment.push_back({"DBUS_SYSTEM_BUS_ADDRESS", busAddress_});
  }
  // A server answers within a second or two; one that has not after many
  // times that is started again: GNOME Shell 43 forks ibus-daemon at start-up
  // with a JavaScript child-setup callback, and on a loaded machine the
  // forked child now and then deadlocks on a lock another thread held at the
  // fork (a few starts in a hundred), the shell waiting on it for ever. One
  // that exits has failed for real.
  constexpr double kLimits[] = {20, 20, 60};
  for (size_t attempt = 0; attempt < std::size(kLimits); ++attempt) {
    server_ = std::make_unique<ChildProcess>(argv, environment);
    const bool answered = WaitFor([&] { return serverAnswers() || !server_->running(); }, kLimits[attempt]);
    if (!server_->running() || (!answered && attempt + 1 == std::size(kLimits)))
      return fail(std::string(server.name) + " did not answer: " + server_->err());
    if (answered) break;
    std::cerr << server.name << " did not answer within " << kLimits[attempt] << " s; starting it again\n";
    const pid_t group = server_->pid();
    server_->stop();
    if (group > 0) ::kill(-group, SIGKILL);  // the deadlocked child too, whatever the shell did with the signal
  }
  ProcessResult owner = RunProcess(
      {"/usr/bin/dbus-send", "--session", "--print-reply=literal", "--dest=org.freedesktop.DBus",
       "/org/freedesktop/DBus", "org.freedesktop.DBus.GetNameOwner", "string:org.freedesktop.Notifications"},
      10, "", env());
  owner_ = owner.out;
  owner_.erase(0, owner_.find_first_not_of(" \n"));
  owner_.erase(owner_.find_last_not_of(" \n") + 1);
  return owner.exitCode == 0 || fail("no owner of the notification name: " + owner.err);
}

bool DesktopSession::serverAnswers() {
  return server_ && server_->running() &&
         RunProcess({"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.Notifications",
                     "/org/freedesktop/Notifications", "org.freedesktop.Notifications.GetServerInformation"},
                    10, "", env())
                 .exitCode == 0;
}

std::string DesktopSession::serverOutput() const { return server_ ? server_->out() + server_->err() : ""; }

bool DesktopSession::startMonitor() {
  // GNOME's proxy passes each signal of the shell on to the notification's
  // sender: the shell's own are the server's.
  monitor_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{
          "/usr/bin/dbus-monitor", "--session",
          std::string("type='signal',interface='org.freedesktop.Notifications'") +
              (gnome_ ? ",sender='org.gnome.Shell'" : ""),
          "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"},
      env());
  // dbus-monitor prints its own NameAcquired/NameLost once it listens.
  if (!WaitFor([&] { return !monitor_->out().empty() || !monitor_->running(); }, 30) || !monitor_->running())
    return fail("dbus-monitor did not start: " + monitor_->err());
  return true;
}

int DesktopSession::closedSignals() const {
  return monitor_ ? countLines(monitor_->out(), "member=NotificationClosed") : 0;
}

// On GNOME only the posts to the proxy: not the calls it passes on to the shell.
int DesktopSession::posted() const {
  if (!monitor_) return 0;
  int count = 0;
  for (const auto& line : SplitLines(monitor_->out()))
    if (line.find("member=Notify") != std::string::npos &&
        (!gnome_ || line.find("-> destination=" + owner_ + " ") != std::string::npos))
      ++count;
  return count;
}

int DesktopSession::actionSignals() const {
  return monitor_ ? countLines(monitor_->out(), "member=ActionInvoked") : 0;
}

bool DesktopSession::post(const std::string& title, const std::string& body,
                          const std::vector<std::string>& actions, bool critical) {
  std::vector<std::string> argv = {"/usr/bin/notify-send", "-t", "0"};
  if (critical) argv.insert(argv.end(), {"-u", "critical"});
  for (const auto& action : actions) {
    argv.push_back("-A");
    argv.push_back(action);
  }
  argv.push_back(title);
  argv.push_back(body);
  if (actions.empty()) {
    ProcessResult sent = RunProcess(argv, 30, "", env());
    return sent.exitCode == 0 || fail("notify-send failed: " + sent.err);
  }
  senders_.push_back(std::make_unique<ChildProcess>(argv, env()));
  return true;
}

bool DesktopSession::postFive() {
  return post("Lunch", "See you at noon") && post("Question", "Are you coming?", {"yes=Yes", "no=No"}) &&
         post("Build", "Failed", {}, true) && post("Chat", "New message", {"reply=Reply", "close=Close"}) &&
         post("Backup", "Done");
}

bool DesktopSession::postAppNotification(const std::string& app, const std::string& id,
                                         const std::string& title, bool buttons) {
  std::string contents = "{'title': <'" + title + "'>, 'body': <'From " + app + "'>";
  if (buttons) contents += ", 'buttons': <[{'label': <'Reply'>, 'action': <'app.reply'>}]>";
  contents += "}";
  ProcessResult sent = RunProcess(
      {"/usr/bin/gdbus", "call", "--session", "--dest", "org.gtk.Notifications", "--object-path",
       "/org/gtk/Notifications", "--method", "org.gtk.Notifications.AddNotification", app, id, contents},
      30, "", env());
  return sent.exitCode == 0 || fail("AddNotification failed: " + sent.err);
}

std::string DesktopSession::savedAppNotificationsPath() const {
  const char* data = std::getenv("XDG_DATA_HOME");
  return std::string(data ? data : "") + "/gnome-shell/notifications";
}

std::string DesktopSession::senderAnswers() const {
  std::string answers;
  for (const auto& sender : senders_) answers += sender->out();
  return answers;
}

bool DesktopSession::sendersDone(double seconds) {
  return WaitFor(
      [&] {
        for (auto& sender : senders_)
          if (sender->running()) return false;
        return true;
      },
      seconds);
}

int DesktopSession::bubbles() const {
  ProcessResult probe = RunProcess({BubbleProbeExecutable()}, 30, "", env());
  if (probe.exitCode != 0) return -1;
  return std::atoi(probe.out.c_str());
}

ProcessResult DesktopSession::hollowmere(const std::vector<std::string>& arguments, const EnvOverrides& extra,
                                         double timeoutSeconds) const {
  std::vector<std::string> argv = {PlainExecutable()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  EnvOverrides all = env();
  all.insert(all.end(), extra.begin(), extra.end());
  return RunProcess(argv, timeoutSeconds, "", all);
}

}  // namespace hmtest
