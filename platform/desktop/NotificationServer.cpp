#include "platform/desktop/NotificationServer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "platform/desktop/AtspiBus.h"
#include "platform/desktop/AtspiTree.h"

namespace hmdesktop {

namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kDunst = "org.dunstproject.cmd0";

std::string executableOf(pid_t pid) {
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char buffer[PATH_MAX];
  ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

std::optional<std::string> ownerOf(const char* name) {
  Answer answer = CallOne(
      Bus::session, {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                     [name](sd_bus_message* m) { return sd_bus_message_append(m, "s", name); }});
  const char* unique = nullptr;
  if (!answer.reply || sd_bus_message_read(answer.reply.get(), "s", &unique) < 0 || !unique)
    return std::nullopt;
  return std::string(unique);
}

// A dunst property (an unsigned count), or none when the server has no such
// interface or does not answer.
std::optional<int64_t> dunstCount(const std::string& owner, const char* property) {
  Answer answer = CallOne(Bus::session, PropertyCall(owner, kPath, kDunst, property));
  uint32_t value = 0;
  if (!answer.reply || sd_bus_message_read(answer.reply.get(), "v", "u", &value) < 0) return std::nullopt;
  return int64_t(value);
}

std::optional<int64_t> dunstHeld(const std::string& owner) {
  auto displayed = dunstCount(owner, "displayedLength");
  if (!displayed) return std::nullopt;
  auto waiting = dunstCount(owner, "waitingLength");
  if (!displayed || !waiting) return std::nullopt;
  return *displayed + *waiting;
}

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A connection that sees the session bus's messages matching rule, or null
// when the bus refuses (a monitor may not send anything itself).
sd_bus* OpenMonitor(const std::string& rule) {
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
            sd_bus_message_append_strv(
                call, std::vector<char*>{const_cast<char*>(rule.c_str()), nullptr}.data()) >= 0 &&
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
      sd_bus_message_read(answer.reply.get(), "ssss", &name, &vendor, &version, &specVersion) < 0)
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
  return info;
}

CloseAllOutcome CloseAllWithoutTree(const ServerInfo& server) {
  CloseAllOutcome outcome;
  auto held = dunstHeld(server.uniqueName);
  if (!held) return outcome;
  outcome.offered = true;
  outcome.before = *held;
  // The server sends each NotificationClosed to the notification's sender
  // only, not to everyone: a monitor connection sees them all.
  sd_bus* monitor = OpenMonitor("type='signal',interface='" + std::string(kName) +
                                "',member='NotificationClosed',sender='" + server.uniqueName + "'");
  Answer closeAll = CallOne(Bus::session, {server.uniqueName, kPath, kDunst, "NotificationCloseAll", {}});
  outcome.remaining = dunstHeld(server.uniqueName).value_or(outcome.before);
  if (closeAll.status != CallStatus::ok) {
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
  for (;;) {
    sd_bus_message* message = nullptr;
    int p = sd_bus_process(monitor, &message);
    if (p < 0) break;
    if (message) {
      if (sd_bus_message_is_signal(message, kName, "NotificationClosed")) ++closed;
      sd_bus_message_unref(message);
    }
    if (p > 0) continue;
    double left = deadline - now();
    if (closed >= expected || left <= 0 || sd_bus_wait(monitor, uint64_t(left * 1e6)) < 0) break;
  }
  outcome.closed = closed;
  sd_bus_flush_close_unref(monitor);
  return outcome;
}

}  // namespace hmdesktop
