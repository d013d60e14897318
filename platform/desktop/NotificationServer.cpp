/*
 * Finds out which process serves desktop notifications and, where that server offers dunst's own
 * interface, asks it to close everything it holds. Requests go over the shared session connection
 * and are addressed to the server's unique name, so the answers come from the one process that was
 * identified, even if the well-known name changes hands. Closing is checked by counting: the
 * number held is read before and after, and a separate monitor connection counts the closing
 * signals. That monitor has to be listening before the request is sent, or signals would be
 * missed.
 */
#include "platform/desktop/NotificationServer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>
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
  // readlink adds no terminating NUL, so the string is built from the returned length; a failure
  // gives "".
  ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

std::optional<std::string> ownerOf(sd_bus* bus, const char* name) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  std::optional<std::string> owner;
  if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetNameOwner", &error, &reply, "s", name) >= 0) {
    const char* unique = nullptr;
    // The pointer belongs to the reply, so the text is copied before the reply is released.
    if (sd_bus_message_read(reply, "s", &unique) >= 0 && unique) owner = unique;
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return owner;
}

// A dunst property (an unsigned count), or none when the server has no such interface.
std::optional<int64_t> dunstCount(sd_bus* bus, const std::string& owner, const char* property) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  uint32_t value = 0;
  int r = sd_bus_get_property_trivial(bus, owner.c_str(), kPath, kDunst, property, &error, 'u', &value);
  sd_bus_error_free(&error);
  if (r < 0) return std::nullopt;
  // Widened to signed 64 bits so that sums and differences of counts cannot wrap.
  return int64_t(value);
}

// Notifications on screen plus those queued: 3 displayed and 2 waiting make 5. Without both counts
// there is no total, and the caller takes the server as not offering the request.
std::optional<int64_t> dunstHeld(sd_bus* bus, const std::string& owner) {
  auto displayed = dunstCount(bus, owner, "displayedLength");
  auto waiting = dunstCount(bus, owner, "waitingLength");
  if (!displayed || !waiting) return std::nullopt;
  return *displayed + *waiting;
}

// Monotonic seconds, so that setting the system clock does not move a deadline.
double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A connection that sees the session bus's messages matching rule, or null
// when the bus refuses (a monitor may not send anything itself).
sd_bus* OpenMonitor(const std::string& rule) {
  // The address is worked out here because the monitor needs a connection of its own: once it has
  // become a monitor it may not send, and the shared connection must go on making calls. Without a
  // configured address, the bus socket in the runtime directory is used.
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
  // The steps depend on each other and stop at the first failure: mode, address and bus client are
  // set before the start, and the call to become a monitor needs a started connection. The
  // temporary vector lives until the whole expression is done, long enough for the append to copy
  // the rule.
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
  // sd_bus_flush_close_unref returns null, so this both cleans up and reports the failure.
  if (!ok) return sd_bus_flush_close_unref(monitor);
  return monitor;
}

}  // namespace

std::string ProgramName(const std::string& executable) {
  auto slash = executable.rfind('/');
  return slash == std::string::npos ? executable : executable.substr(slash + 1);
}

std::optional<ServerInfo> CurrentNotificationServer() {
  sd_bus* bus = Connection(Bus::session);
  if (!bus) return std::nullopt;
  auto owner = ownerOf(bus, kName);
  if (!owner) return std::nullopt;
  ServerInfo info;
  info.uniqueName = *owner;
  info.pid = ProcessOfName(Bus::session, *owner);
  // Without a process id the executable stays empty, but the server is still reported; the same
  // holds when it does not answer GetServerInformation.
  if (info.pid > 0) info.executable = executableOf(info.pid);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  if (sd_bus_call_method(bus, owner->c_str(), kPath, kName, "GetServerInformation", &error, &reply, "") >=
      0) {
    const char *name = nullptr, *vendor = nullptr, *version = nullptr, *specVersion = nullptr;
    // All four strings of the reply are named in the signature, though the last is not kept. They
    // are borrowed from the reply and copied before it is released.
    if (sd_bus_message_read(reply, "ssss", &name, &vendor, &version, &specVersion) >= 0) {
      info.name = name ? name : "";
      info.vendor = vendor ? vendor : "";
      info.version = version ? version : "";
    }
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return info;
}

CloseAllOutcome CloseAllWithoutTree(const ServerInfo& server) {
  CloseAllOutcome outcome;
  sd_bus* bus = Connection(Bus::session);
  if (!bus) return outcome;
  auto held = dunstHeld(bus, server.uniqueName);
  if (!held) return outcome;
  // Set as soon as both counts were read, so a caller can tell "has no such request" from "was
  // asked but the call failed", where closed stays 0.
  outcome.offered = true;
  outcome.before = *held;
  // The server sends each NotificationClosed to the notification's sender
  // only, not to everyone: a monitor connection sees them all.
  sd_bus* monitor = OpenMonitor("type='signal',interface='" + std::string(kName) +
                                "',member='NotificationClosed',sender='" + server.uniqueName + "'");
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int r = sd_bus_call_method(bus, server.uniqueName.c_str(), kPath, kDunst, "NotificationCloseAll", &error,
                             &reply, "");
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  // Read after the call has returned, so it reflects the server's state once the request was
  // handled.
  outcome.remaining = dunstHeld(bus, server.uniqueName).value_or(0);
  if (r < 0) {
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
    // A positive result means there may be more to process at once, so what is already received is
    // drained before any waiting.
    if (p > 0) continue;
    double left = deadline - now();
    // The time left is tested before the cast, since a negative value has no meaning as an
    // unsigned wait. Running out of time is no error: the signals seen so far are the result.
    if (closed >= expected || left <= 0 || sd_bus_wait(monitor, uint64_t(left * 1e6)) < 0) break;
  }
  outcome.closed = closed;
  sd_bus_flush_close_unref(monitor);
  return outcome;
}

}  // namespace hmdesktop
