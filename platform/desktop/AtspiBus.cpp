/*
 * Carries D-Bus calls over sd-bus connections that belong to the calling thread. CallBatch takes
 * the thread's connection, opening it if needed, queues the calls asynchronously and then
 * processes the bus until each queued call has been answered or the connection breaks. Replies
 * reach their Answer through onReply, so answers keep the order of the calls. Threads share the
 * time-out, the counters and the cached accessibility address; a broken connection is dropped so
 * that the next call opens a new one.
 */
#include "platform/desktop/AtspiBus.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

namespace hmdesktop {

namespace {

std::atomic<uint64_t> gTimeoutMicros{6'000'000};
std::atomic<uint64_t> gBatches{0};
std::atomic<uint64_t> gMessages{0};

std::mutex gAddressMutex;
std::optional<std::string> gAccessibilityAddress;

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
  // Held during the question to the launcher too, so threads that start together wait for one
  // answer instead of each asking.
  std::lock_guard lock(gAddressMutex);
  if (gAccessibilityAddress && !refresh) return gAccessibilityAddress;
  // Cleared first, so a refresh that fails leaves no outdated address behind.
  gAccessibilityAddress.reset();
  if (const char* fixed = std::getenv("AT_SPI_BUS_ADDRESS"); fixed && *fixed) {
    gAccessibilityAddress = fixed;
    return gAccessibilityAddress;
  }
  sd_bus* session = openSession();
  if (!session) return std::nullopt;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  sd_bus_message* call = nullptr;
  if (sd_bus_message_new_method_call(session, &call, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                     "GetAddress") >= 0) {
    ++gMessages;
    ++gBatches;
    if (sd_bus_call(session, call, gTimeoutMicros.load(), &error, &reply) >= 0) {
      const char* address = nullptr;
      // The text belongs to the reply, so it is copied into the string before the reply is
      // released below.
      if (sd_bus_message_read(reply, "s", &address) >= 0 && address && *address)
        gAccessibilityAddress = address;
    }
  }
  sd_bus_message_unref(call);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  sd_bus_flush_close_unref(session);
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

// Where a reply goes. Both pointers lead into CallBatch's local variables, so they hold just until
// that call returns.
struct Pending {
  Answer* answer;
  size_t* outstanding;
};

// Runs inside sd_bus_process on the thread that waits in CallBatch, so the counter needs no lock.
int onReply(sd_bus_message* message, void* userdata, sd_bus_error*) {
  auto* pending = static_cast<Pending*>(userdata);
  const sd_bus_error* error = sd_bus_message_get_error(message);
  if (error) {
    pending->answer->status = StatusOfError(error, 0);
  } else {
    pending->answer->status = CallStatus::ok;
    // sd-bus lends the message for the length of the callback; the extra reference keeps it alive
    // in the Answer.
    pending->answer->reply = Reply(sd_bus_message_ref(message));
  }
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
  // A connection found closed is replaced here, so a caller gets either an open one or null when
  // opening fails.
  if (slot && sd_bus_is_open(slot) <= 0) slot = sd_bus_flush_close_unref(slot);
  if (!slot) slot = OpenConnection(bus);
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
  // Sized once and never grown: sd-bus holds pointers to these elements while calls are pending.
  std::vector<Pending> pendings(calls.size());
  std::vector<sd_bus_slot*> slots;
  slots.reserve(calls.size());
  uint64_t timeout = gTimeoutMicros.load();
  bool broken = false;
  for (size_t i = 0; i < calls.size(); ++i) {
    const Call& call = calls[i];
    sd_bus_message* message = nullptr;
    int r = sd_bus_message_new_method_call(bus, &message, call.destination.c_str(), call.path.c_str(),
                                           call.interface.c_str(), call.member.c_str());
    if (r >= 0 && call.appendArguments) r = call.appendArguments(message);
    pendings[i] = {&answers[i], &outstanding};
    sd_bus_slot* slot = nullptr;
    if (r >= 0) r = sd_bus_call_async(bus, &slot, message, onReply, &pendings[i], timeout);
    sd_bus_message_unref(message);
    // A call that could not be built or queued gets its status at once and is not counted as
    // outstanding, since no reply would ever bring the counter down. The remaining calls still go
    // out.
    if (r < 0) {
      answers[i].status = StatusOfError(nullptr, r);
      if (answers[i].status == CallStatus::noBus) broken = true;
      continue;
    }
    ++outstanding;
    ++gMessages;
    slots.push_back(slot);
  }
  if (outstanding > 0) ++gBatches;
  // The replies (or sd-bus's own time-out replies) arrive through processing;
  // each pending call carries its own limit, so this loop ends.
  while (outstanding > 0) {
    int r = sd_bus_process(bus, nullptr);
    if (r < 0) {
      broken = true;
      break;
    }
    // A positive result means something was handled and more may be ready, so waiting comes just
    // when processing reports nothing left to do.
    if (r > 0) continue;
    if (sd_bus_wait(bus, timeout) < 0) {
      broken = true;
      break;
    }
  }
  // Unanswered calls of a connection that broke count as an unreachable bus.
  for (size_t i = 0; i < calls.size(); ++i)
    if (broken && answers[i].status == CallStatus::failed && !answers[i].reply)
      answers[i].status = CallStatus::noBus;
  // Releasing a slot cancels a callback that has not run. This must happen before returning, as
  // the callbacks point into local variables.
  for (sd_bus_slot* slot : slots) sd_bus_slot_unref(slot);
  if (broken) ResetConnection(which);
  return answers;
}

Answer CallOne(Bus bus, const Call& call) { return std::move(CallBatch(bus, {call}).front()); }

uint64_t MessagingTimeoutMicros() { return gTimeoutMicros.load(); }
// Zero would make sd-bus fall back to its own default time-out, so the shortest limit, one
// microsecond, stands in for it.
void SetMessagingTimeoutMicros(uint64_t micros) { gTimeoutMicros.store(micros ? micros : 1); }

CallCounters Counters() { return {gBatches.load(), gMessages.load()}; }

}  // namespace hmdesktop
