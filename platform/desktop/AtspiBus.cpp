#include "platform/desktop/AtspiBus.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/MessagingLimit.h"

namespace hmdesktop {

namespace {

uint64_t initialTimeoutMicros() {
  // The user's setting holds from the first call: the server is identified
  // before any accessibility call applies it.
  return uint64_t(HMMessagingLimitSetting().value_or(6) * 1e6);
}

std::atomic<uint64_t> gTimeoutMicros{initialTimeoutMicros()};
std::atomic<uint64_t> gBatches{0};
std::atomic<uint64_t> gMessages{0};

std::mutex gAddressMutex;
std::optional<std::string> gAccessibilityAddress;

constexpr const char* kBusDaemon = "org.freedesktop.DBus";

using Clock = std::chrono::steady_clock;

// Processes that let a call run out of time: a hung peer answers nothing, so
// for one limit every further call to it (on either bus) gives up at once.
struct Unresponsive {
  std::mutex mutex;
  std::map<pid_t, Clock::time_point> since;
  std::atomic<bool> any{false};
};

Unresponsive& unresponsive() {
  static auto* u = new Unresponsive();
  return *u;
}

Clock::duration limitDuration() { return std::chrono::microseconds(gTimeoutMicros.load()); }

bool isMarked(pid_t pid) {
  Unresponsive& u = unresponsive();
  if (pid <= 0 || !u.any.load()) return false;
  std::lock_guard lock(u.mutex);
  auto it = u.since.find(pid);
  if (it == u.since.end()) return false;
  if (Clock::now() - it->second < limitDuration()) return true;
  u.since.erase(it);
  u.any.store(!u.since.empty());
  return false;
}

void mark(pid_t pid) {
  if (pid <= 0) return;
  Unresponsive& u = unresponsive();
  std::lock_guard lock(u.mutex);
  u.since[pid] = Clock::now();
  u.any.store(true);
}

// The bus daemon itself is never marked: it is how processes are told apart.
bool isPeer(const Call& call) { return call.destination != kBusDaemon; }

sd_bus* openSession() {
  sd_bus* bus = nullptr;
  // sd_bus_open_user follows DBUS_SESSION_BUS_ADDRESS when it is set; a
  // session without that variable and without a user bus has no bus.
  if (sd_bus_open_user(&bus) < 0) return nullptr;
  return bus;
}

// The accessibility bus's address: AT_SPI_BUS_ADDRESS as the reference
// client honours it, else the bus launcher's answer on the session bus.
std::optional<std::string> accessibilityAddress(bool refresh) {
  std::lock_guard lock(gAddressMutex);
  if (gAccessibilityAddress && !refresh) return gAccessibilityAddress;
  gAccessibilityAddress.reset();
  if (const char* fixed = std::getenv("AT_SPI_BUS_ADDRESS"); fixed && *fixed) {
    gAccessibilityAddress = fixed;
    return gAccessibilityAddress;
  }
  Answer answer = CallOne(Bus::session, {"org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", {}});
  const char* address = nullptr;
  if (answer.reply && sd_bus_message_read(answer.reply.get(), "s", &address) > 0 && address && *address)
    gAccessibilityAddress = address;
  return gAccessibilityAddress;
}

sd_bus* openAccessibility() {
  // The first pass uses the cached address; if connecting fails, the second asks for it anew. When
  // AT_SPI_BUS_ADDRESS is set, both passes try that same address.
  for (bool refresh : {false, true}) {
    auto address = accessibilityAddress(refresh);
    if (!address) return nullptr;
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return nullptr;
    // Marking the connection as a bus client makes sd-bus register with the bus daemon on start,
    // without which it would have no name to be answered at.
    if (sd_bus_set_address(bus, address->c_str()) >= 0 && sd_bus_set_bus_client(bus, 1) >= 0 &&
        sd_bus_start(bus) >= 0)
      return bus;
    sd_bus_unref(bus);
    // The launcher may have started a new bus since the address was read.
  }
  return nullptr;
}

// One connection per bus and thread, closed when the thread ends.
struct ThreadConnections {
  sd_bus* buses[2] = {nullptr, nullptr};
  ~ThreadConnections() {
    for (sd_bus*& bus : buses) bus = sd_bus_flush_close_unref(bus);
  }
};
thread_local ThreadConnections tConnections;

int index(Bus bus) { return bus == Bus::session ? 0 : 1; }

struct Pending {
  Answer* answer;
  size_t* outstanding;
  bool replied = false;
};

int onReply(sd_bus_message* message, void* userdata, sd_bus_error*) {
  auto* pending = static_cast<Pending*>(userdata);
  const sd_bus_error* error = sd_bus_message_get_error(message);
  if (error) {
    pending->answer->status = StatusOfError(error, 0);
  } else {
    pending->answer->status = CallStatus::ok;
    pending->answer->reply = Reply(sd_bus_message_ref(message));
  }
  pending->replied = true;
  --*pending->outstanding;
  return 0;
}

}  // namespace

Reply::Reply(Reply&& other) noexcept : message_(std::exchange(other.message_, nullptr)) {}
Reply& Reply::operator=(Reply&& other) noexcept {
  if (this != &other) {
    sd_bus_message_unref(message_);
    message_ = std::exchange(other.message_, nullptr);
  }
  return *this;
}
Reply::~Reply() { sd_bus_message_unref(message_); }

sd_bus* Connection(Bus bus) {
  sd_bus*& slot = tConnections.buses[index(bus)];
  if (slot && sd_bus_is_open(slot) <= 0) slot = sd_bus_flush_close_unref(slot);
  if (!slot) slot = OpenConnection(bus);
  // sd-bus's own default (25 s) for anything that waits without a limit of
  // its own: a connection that would keep it is not used.
  if (slot && sd_bus_set_method_call_timeout(slot, gTimeoutMicros.load()) < 0) slot = sd_bus_flush_close_unref(slot);
  return slot;
}

void ResetConnection(Bus bus) {
  sd_bus*& slot = tConnections.buses[index(bus)];
  slot = sd_bus_flush_close_unref(slot);
}

sd_bus* OpenConnection(Bus bus) { return bus == Bus::session ? openSession() : openAccessibility(); }

// A named error decides before the numeric code is looked at. Without one, -ETIMEDOUT gives
// timeout, -EPIPE gives noBus, and a code not listed, such as -EINVAL, gives failed.
CallStatus StatusOfError(const sd_bus_error* error, int code) {
  if (error && sd_bus_error_is_set(error)) {
    if (sd_bus_error_has_names(
            error, "org.freedesktop.DBus.Error.UnknownObject", "org.freedesktop.DBus.Error.ServiceUnknown",
            "org.freedesktop.DBus.Error.NameHasNoOwner", "org.freedesktop.DBus.Error.Disconnected"))
      return CallStatus::gone;
    if (sd_bus_error_has_names(error, "org.freedesktop.DBus.Error.NoReply",
                               "org.freedesktop.DBus.Error.Timeout", "org.freedesktop.DBus.Error.TimedOut"))
      return CallStatus::timeout;
    if (sd_bus_error_has_names(
            error, "org.freedesktop.DBus.Error.UnknownMethod", "org.freedesktop.DBus.Error.UnknownInterface",
            "org.freedesktop.DBus.Error.UnknownProperty", "org.freedesktop.DBus.Error.NotSupported"))
      return CallStatus::unsupported;
    return CallStatus::failed;
  }
  if (code == -ETIMEDOUT) return CallStatus::timeout;
  if (code == -ECONNRESET || code == -ENOTCONN || code == -EPIPE || code == -ESHUTDOWN)
    return CallStatus::noBus;
  return CallStatus::failed;
}

std::vector<Answer> CallBatch(Bus which, const std::vector<Call>& calls) {
  std::vector<Answer> answers(calls.size());
  if (calls.empty()) return answers;
  sd_bus* bus = Connection(which);
  if (!bus) {
    for (auto& answer : answers) answer.status = CallStatus::noBus;
    return answers;
  }
  size_t outstanding = 0;
  std::vector<Pending> pendings(calls.size());
  std::vector<sd_bus_slot*> slots;
  slots.reserve(calls.size());
  uint64_t timeout = gTimeoutMicros.load();
  bool broken = false;
  std::vector<bool> sent(calls.size(), false);
  for (size_t i = 0; i < calls.size(); ++i) {
    const Call& call = calls[i];
    if (isPeer(call) && isMarked(ProcessOfName(which, call.destination))) {
      answers[i].status = CallStatus::timeout;
      continue;
    }
    sd_bus_message* message = nullptr;
    int r = sd_bus_message_new_method_call(bus, &message, call.destination.c_str(), call.path.c_str(),
                                           call.interface.c_str(), call.member.c_str());
    if (r >= 0 && call.appendArguments) r = call.appendArguments(message);
    pendings[i] = {&answers[i], &outstanding};
    sd_bus_slot* slot = nullptr;
    if (r >= 0) r = sd_bus_call_async(bus, &slot, message, onReply, &pendings[i], timeout);
    sd_bus_message_unref(message);
    if (r < 0) {
      answers[i].status = StatusOfError(nullptr, r);
      if (answers[i].status == CallStatus::noBus) broken = true;
      continue;
    }
    sent[i] = true;
    ++outstanding;
    ++gMessages;
    slots.push_back(slot);
  }
  if (outstanding > 0) ++gBatches;
  // The replies (or sd-bus's own time-out replies) arrive through processing.
  // The batch's own deadline ends the wait too: sd-bus may wake a little
  // before its timer is due and then wait a whole limit more.
  const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(timeout);
  while (outstanding > 0) {
    int r = sd_bus_process(bus, nullptr);
    if (r < 0) {
      broken = true;
      break;
    }
    if (r > 0) continue;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) break;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
    if (sd_bus_wait(bus, uint64_t(left) + 1) < 0) {
      broken = true;
      break;
    }
  }
  for (size_t i = 0; i < calls.size(); ++i) {
    if (pendings[i].replied || answers[i].status != CallStatus::failed || !(sent[i] || broken)) continue;
    // Unanswered calls of a connection that broke count as an unreachable bus.
    answers[i].status = broken ? CallStatus::noBus : CallStatus::timeout;
  }
  for (sd_bus_slot* slot : slots) sd_bus_slot_unref(slot);
  if (broken) ResetConnection(which);
  for (size_t i = 0; i < calls.size(); ++i)
    if (sent[i] && answers[i].status == CallStatus::timeout && isPeer(calls[i]))
      mark(ProcessOfName(which, calls[i].destination));
  return answers;
}

Answer CallOne(Bus bus, const Call& call) { return std::move(CallBatch(bus, {call}).front()); }

pid_t ProcessOfName(Bus bus, const std::string& name) {
  // A unique name keeps its process for the life of the connection.
  static std::mutex mutex;
  static auto* known = new std::unordered_map<std::string, pid_t>();
  bool cacheable = !name.empty() && name[0] == ':';
  std::string key = std::to_string(int(bus)) + name;
  if (cacheable) {
    std::lock_guard lock(mutex);
    if (auto it = known->find(key); it != known->end()) return it->second;
  }
  Answer answer =
      CallOne(bus, {kBusDaemon, "/org/freedesktop/DBus", kBusDaemon, "GetConnectionUnixProcessID",
                    [&name](sd_bus_message* m) { return sd_bus_message_append(m, "s", name.c_str()); }});
  uint32_t pid = 0;
  if (answer.status != CallStatus::ok || sd_bus_message_read(answer.reply.get(), "u", &pid) <= 0) return 0;
  if (cacheable) {
    std::lock_guard lock(mutex);
    known->emplace(key, pid_t(pid));
  }
  return pid_t(pid);
}

Call PropertyCall(const std::string& destination, const std::string& path, const std::string& interface,
                  const std::string& property) {
  return {destination, path, "org.freedesktop.DBus.Properties", "Get",
          [interface, property](sd_bus_message* m) {
            return sd_bus_message_append(m, "ss", interface.c_str(), property.c_str());
          }};
}

uint64_t MessagingTimeoutMicros() { return gTimeoutMicros.load(); }
// Zero would make sd-bus fall back to its own default time-out, so the shortest limit, one
// microsecond, stands in for it.
void SetMessagingTimeoutMicros(uint64_t micros) { gTimeoutMicros.store(micros ? micros : 1); }

CallCounters Counters() { return {gBatches.load(), gMessages.load()}; }

}  // namespace hmdesktop
