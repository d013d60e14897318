#include "platform/desktop/NotificationServer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/desktop/AtspiBus.h"
#include "platform/desktop/AtspiTree.h"
#include "platform/desktop/SavedNotifications.h"

namespace hmdesktop {

namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kDunst = "org.dunstproject.cmd0";
constexpr const char* kShell = "org.gnome.Shell";
// GNOME Shell's proxy, which owns kName and tells the shell each sender's process.
constexpr const char* kShellProxy = "org.gnome.Shell.Notifications";
constexpr const char* kGtk = "org.gtk.Notifications";
constexpr const char* kGtkPath = "/org/gtk/Notifications";

std::string executableOf(pid_t pid) {
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char buffer[PATH_MAX];
  // readlink adds no terminating NUL, so the string is built from the returned length; a failure
  // gives "".
  ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

std::optional<std::string> ownerOf(const char* name) {
  Answer answer = CallOne(
      Bus::session, {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                     [name](sd_bus_message* m) { return sd_bus_message_append(m, "s", name); }});
  const char* unique = nullptr;
  if (!answer.reply || sd_bus_message_read(answer.reply.get(), "s", &unique) <= 0 || !unique)
    return std::nullopt;
  return std::string(unique);
}

// A dunst property (an unsigned count), or none when the server has no such
// interface or does not answer.
std::optional<int64_t> dunstCount(const std::string& owner, const char* property) {
  Answer answer = CallOne(Bus::session, PropertyCall(owner, kPath, kDunst, property));
  uint32_t value = 0;
  if (!answer.reply || sd_bus_message_read(answer.reply.get(), "v", "u", &value) <= 0) return std::nullopt;
  return int64_t(value);
}

std::optional<int64_t> dunstHeld(const std::string& owner) {
  auto displayed = dunstCount(owner, "displayedLength");
  if (!displayed) return std::nullopt;
  auto waiting = dunstCount(owner, "waitingLength");
  if (!displayed || !waiting) return std::nullopt;
  return *displayed + *waiting;
}

std::vector<char*> ruleArray(const std::vector<std::string>& rules) {
  std::vector<char*> array;
  for (const std::string& rule : rules) array.push_back(const_cast<char*>(rule.c_str()));
  array.push_back(nullptr);
  return array;
}

std::string closedRule(const std::string& sender) {
  return "type='signal',interface='" + std::string(kName) + "',member='NotificationClosed',sender='" + sender +
         "'";
}

// Monotonic seconds, so that setting the system clock does not move a deadline.
double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A connection that sees the session bus's messages matching any of the
// rules, or null when the bus refuses (a monitor may not send anything itself).
sd_bus* OpenMonitor(const std::vector<std::string>& rules) {
  std::string address;
  if (const char* fixed = std::getenv("DBUS_SESSION_BUS_ADDRESS"); fixed && *fixed) {
    address = fixed;
  } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    address = std::string("unix:path=") + runtime + "/bus";
  } else {
    return nullptr;
  }
  sd_bus* monitor = nullptr;
  if (sd_bus_new(&monitor) < 0) return nullptr;
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  bool ok = sd_bus_set_monitor(monitor, 1) >= 0 && sd_bus_set_address(monitor, address.c_str()) >= 0 &&
            sd_bus_set_bus_client(monitor, 1) >= 0 && sd_bus_start(monitor) >= 0 &&
            sd_bus_message_new_method_call(monitor, &call, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus.Monitoring", "BecomeMonitor") >= 0 &&
            sd_bus_message_append_strv(call, ruleArray(rules).data()) >= 0 &&
            sd_bus_message_append(call, "u", 0u) >= 0 &&
            sd_bus_call(monitor, call, MessagingTimeoutMicros(), &error, &reply) >= 0;
  sd_bus_message_unref(call);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  if (!ok) return sd_bus_flush_close_unref(monitor);
  return monitor;
}

struct Identity {
  std::string name, vendor, version;
};

// GetServerInformation's answer; a unique name is never given to another
// connection, so one answer serves the life of the server.
std::optional<Identity> identityOf(const std::string& owner) {
  static std::mutex mutex;
  static auto* known = new std::unordered_map<std::string, Identity>();
  {
    std::lock_guard lock(mutex);
    if (auto it = known->find(owner); it != known->end()) return it->second;
  }
  Answer answer = CallOne(Bus::session, {owner, kPath, kName, "GetServerInformation", {}});
  const char *name = nullptr, *vendor = nullptr, *version = nullptr, *specVersion = nullptr;
  if (!answer.reply ||
      sd_bus_message_read(answer.reply.get(), "ssss", &name, &vendor, &version, &specVersion) <= 0)
    return std::nullopt;
  Identity identity{name ? name : "", vendor ? vendor : "", version ? version : ""};
  std::lock_guard lock(mutex);
  known->emplace(owner, identity);
  return identity;
}

}  // namespace

std::string ProgramName(const std::string& executable) {
  auto slash = executable.rfind('/');
  return slash == std::string::npos ? executable : executable.substr(slash + 1);
}

std::optional<ServerInfo> CurrentNotificationServer() {
  auto owner = ownerOf(kName);
  if (!owner) return std::nullopt;
  ServerInfo info;
  info.uniqueName = *owner;
  info.pid = ProcessOfName(Bus::session, *owner);
  if (info.pid > 0) info.executable = executableOf(info.pid);
  if (auto identity = identityOf(*owner)) {
    info.name = identity->name;
    info.vendor = identity->vendor;
    info.version = identity->version;
  }
  info.program = ProgramName(info.executable);
  // GNOME Shell answers through its proxy, or itself in older versions.
  if (auto shell = ownerOf(kShell); shell && (*shell == *owner || ownerOf(kShellProxy) == owner)) {
    info.shell = *shell;
    const pid_t pid = ProcessOfName(Bus::session, *shell);
    const std::string program = pid > 0 ? ProgramName(executableOf(pid)) : std::string();
    info.program = program.empty() ? "gnome-shell" : program;
  }
  return info;
}

bool ServerAnswers(const std::string& uniqueName) {
  return CallOne(Bus::session, {uniqueName, kPath, "org.freedesktop.DBus.Peer", "Ping", {}}).status ==
         CallStatus::ok;
}

bool ServerLost(pid_t pid) {
  auto server = CurrentNotificationServer();
  return !server || server->pid != pid || !ServerAnswers(server->uniqueName);
}

CloseAllOutcome CloseAllWithoutTree(const ServerInfo& server) {
  CloseAllOutcome outcome;
  auto held = dunstHeld(server.uniqueName);
  if (!held) return outcome;
  outcome.offered = true;
  outcome.before = *held;
  // The server sends each NotificationClosed to the notification's sender
  // only, not to everyone: a monitor connection sees them all.
  sd_bus* monitor = OpenMonitor({closedRule(server.uniqueName)});
  Answer closeAll = CallOne(Bus::session, {server.uniqueName, kPath, kDunst, "NotificationCloseAll", {}});
  outcome.remaining = dunstHeld(server.uniqueName).value_or(outcome.before);
  if (closeAll.status != CallStatus::ok) {
    outcome.answered = closeAll.status != CallStatus::timeout && closeAll.status != CallStatus::gone;
    sd_bus_flush_close_unref(monitor);
    return outcome;
  }
  if (!monitor) {
    // Without a monitor the server's own count stands in for the signals.
    outcome.closed = std::max<int64_t>(0, outcome.before - outcome.remaining);
    return outcome;
  }
  // The signals went out before the answer; wait for one per notification
  // that left, within the messaging limit.
  const int64_t expected = std::max<int64_t>(0, outcome.before - outcome.remaining);
  double deadline = now() + double(MessagingTimeoutMicros()) / 1e6;
  int64_t closed = 0;
  bool watched = true;
  for (;;) {
    sd_bus_message* message = nullptr;
    int p = sd_bus_process(monitor, &message);
    if (p < 0) {
      watched = false;
      break;
    }
    if (message) {
      if (sd_bus_message_is_signal(message, kName, "NotificationClosed") > 0) ++closed;
      sd_bus_message_unref(message);
    }
    if (p > 0) continue;
    double left = deadline - now();
    if (closed >= expected || left <= 0) break;
    if (sd_bus_wait(monitor, uint64_t(left * 1e6)) < 0) {
      watched = false;
      break;
    }
  }
  // A monitor that broke saw only some: the server's own count stands.
  outcome.closed = watched ? closed : expected;
  sd_bus_flush_close_unref(monitor);
  return outcome;
}

namespace {

// Our own notification, shown for no time: the number the server gives it
// is the newest. None when the server refuses it or does not answer
// (*answered false).
std::optional<uint32_t> postOwn(const std::string& destination, bool* answered) {
  Answer answer = CallOne(Bus::session, {destination, kPath, kName, "Notify", [](sd_bus_message* m) {
                                           int r = sd_bus_message_append(m, "susss", "Hollowmere", 0u, "",
                                                                         "Hollowmere", "");
                                           if (r >= 0) r = sd_bus_message_append(m, "as", 0);
                                           if (r >= 0) r = sd_bus_message_append(m, "a{sv}", 1, "transient", "b", 1);
                                           if (r >= 0) r = sd_bus_message_append(m, "i", 1);
                                           return r;
                                         }});
  *answered = answer.status != CallStatus::timeout && answer.status != CallStatus::gone;
  uint32_t id = 0;
  if (!answer.reply || sd_bus_message_read(answer.reply.get(), "u", &id) <= 0 || id == 0) return std::nullopt;
  return id;
}

Call closeCall(const std::string& destination, uint32_t id) {
  return {destination, kPath, kName, "CloseNotification",
          [id](sd_bus_message* m) { return sd_bus_message_append(m, "u", id); }};
}

}  // namespace

CloseByNumberOutcome CloseByNumber(const std::string& destination, const std::string& poster, uint32_t from) {
  CloseByNumberOutcome outcome;
  sd_bus* bus = Connection(Bus::session);
  if (!bus) return outcome;
  const char* self = nullptr;
  if (sd_bus_get_unique_name(bus, &self) < 0 || !self) return outcome;
  const std::string me = self;
  // The confirmations go to each notification's sender, or to everyone: a
  // monitor sees them all, and the answer to our last call, which comes after them.
  sd_bus* monitor =
      OpenMonitor({closedRule(destination), "type='method_return',sender='" + destination + "'"});
  if (!monitor) return outcome;
  std::optional<uint32_t> newest = postOwn(poster, &outcome.answered);
  if (!newest) {
    sd_bus_flush_close_unref(monitor);
    return outcome;
  }
  outcome.offered = true;
  outcome.last = *newest;
  // A server started since the last run numbers from 1 again.
  if (from == 0 || from > *newest) from = 1;
  std::vector<Call> closes;
  for (uint32_t id = from; id <= *newest; ++id) closes.push_back(closeCall(destination, id));
  for (const Answer& answer : CallBatch(Bus::session, closes)) {
    // Numbers no longer open are refused; a call the server let run out, or
    // one that never left, ends the count.
    if (answer.status == CallStatus::timeout || answer.status == CallStatus::gone) outcome.answered = false;
    if (answer.status == CallStatus::noBus) outcome.broken = true;
  }
  // Ping comes back after every confirmation the server sent before it.
  sd_bus_message* ping = nullptr;
  uint64_t cookie = 0;
  bool pinged = sd_bus_message_new_method_call(bus, &ping, destination.c_str(), kPath, "org.freedesktop.DBus.Peer",
                                               "Ping") >= 0 &&
                sd_bus_send(bus, ping, &cookie) >= 0;
  sd_bus_message_unref(ping);
  if (!pinged) outcome.broken = true;
  double deadline = now() + double(MessagingTimeoutMicros()) / 1e6;
  bool synced = false;
  while (pinged && !synced) {
    sd_bus_message* message = nullptr;
    int p = sd_bus_process(monitor, &message);
    if (p < 0) {
      outcome.broken = true;
      break;
    }
    if (message) {
      uint32_t id = 0;
      uint64_t replyTo = 0;
      if (sd_bus_message_is_signal(message, kName, "NotificationClosed") > 0) {
        if (sd_bus_message_read(message, "u", &id) > 0 && id >= from && id < *newest) ++outcome.closed;
      } else if (sd_bus_message_get_reply_cookie(message, &replyTo) >= 0 && replyTo == cookie &&
                 sd_bus_message_get_destination(message) && me == sd_bus_message_get_destination(message)) {
        synced = true;
      }
      sd_bus_message_unref(message);
    }
    if (p > 0) continue;
    double left = deadline - now();
    if (left <= 0) break;
    if (sd_bus_wait(monitor, uint64_t(left * 1e6)) < 0) {
      outcome.broken = true;
      break;
    }
  }
  // Our own answer to the ping, read off the connection; one that cannot
  // read it is made afresh for the next call.
  if (sd_bus_process(bus, nullptr) < 0) ResetConnection(Bus::session);
  outcome.confirmed = synced;
  sd_bus_flush_close_unref(monitor);
  return outcome;
}

std::optional<CloseByNumberRoute> RouteByNumber(const ServerInfo& server) {
  if (server.program == "xfce4-notifyd")
    return CloseByNumberRoute{server.program, "close-by-number", server.uniqueName, server.uniqueName, false};
  // The proxy refuses another live sender's number; the shell itself closes
  // any. Our own goes through the proxy, which the shell needs to learn our process.
  if (!server.shell.empty())
    return CloseByNumberRoute{server.program, "close-by-number+app-notifications", server.shell,
                              server.uniqueName, true};
  return std::nullopt;
}

namespace {

// The directory of a file another process replaces, watched for its next change.
class DirectoryWatch {
 public:
  explicit DirectoryWatch(const std::string& file) {
    const auto slash = file.rfind('/');
    if (slash == std::string::npos) return;
    fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd_ >= 0 && inotify_add_watch(fd_, file.substr(0, slash).c_str(),
                                      IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~DirectoryWatch() {
    if (fd_ >= 0) close(fd_);
  }
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // Whether something changed there before the deadline (false without a watch).
  bool changedBefore(double deadline) {
    const double left = deadline - now();
    if (fd_ < 0 || left <= 0) return false;
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, int(left * 1000) + 1) <= 0) return false;
    char events[4096];
    while (read(fd_, events, sizeof events) > 0) {
    }
    return true;
  }

 private:
  int fd_ = -1;
};

}  // namespace

AppNotificationsOutcome RemoveAppNotifications(const std::string& destination, const std::string& path) {
  AppNotificationsOutcome outcome;
  // The list is the shell's own only when it serves the applications' notifications.
  if (path.empty() || ownerOf(kGtk) != destination) return outcome;
  const SavedList before = ReadSavedNotifications(path);
  if (before.status == SavedListStatus::unreadable) outcome.readable = false;
  if (before.status != SavedListStatus::ok || before.entries.empty()) return outcome;
  outcome.before = int64_t(before.entries.size());
  std::vector<Call> removals;
  for (const SavedNotification& entry : before.entries)
    removals.push_back({destination, kGtkPath, kGtk, "RemoveNotification", [entry](sd_bus_message* m) {
                          return sd_bus_message_append(m, "ss", entry.app.c_str(), entry.id.c_str());
                        }});
  // The shell may answer a removal before it saves its list again: the list
  // is read again at each change until none of these is left, within the
  // messaging limit.
  DirectoryWatch watch(path);
  CallBatch(Bus::session, removals);
  const double deadline = now() + double(MessagingTimeoutMicros()) / 1e6;
  SavedList after;
  for (;;) {
    after = ReadSavedNotifications(path);
    if (after.status == SavedListStatus::unreadable) break;
    const bool left =
        std::any_of(before.entries.begin(), before.entries.end(), [&](const SavedNotification& e) {
          return std::find(after.entries.begin(), after.entries.end(), e) != after.entries.end();
        });
    if (!left || !watch.changedBefore(deadline)) break;
  }
  if (after.status == SavedListStatus::unreadable) {
    outcome.readable = false;
    outcome.remaining = outcome.before;
    return outcome;
  }
  for (const SavedNotification& entry : before.entries)
    if (std::find(after.entries.begin(), after.entries.end(), entry) == after.entries.end()) ++outcome.closed;
  outcome.remaining = int64_t(after.entries.size());
  return outcome;
}

uint32_t StoredNumber(const std::string& path, const std::string& destination) {
  std::ifstream in(path);
  std::string owner;
  uint32_t number = 0;
  if (!(in >> owner >> number) || owner != destination) return 0;
  return number;
}

void StoreNumber(const std::string& path, const std::string& destination, uint32_t number) {
  // Whole or not at all: a run that reads it half-written would skip numbers.
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << destination << ' ' << number << '\n';
    if (!out.flush()) return;
  }
  std::rename(temporary.c_str(), path.c_str());
}

}  // namespace hmdesktop
