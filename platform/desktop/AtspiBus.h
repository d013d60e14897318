// The session bus and the accessibility bus, through sd-bus.
//
// sd-bus connections are not shared between threads: every thread gets its
// own (made on first use, closed when the thread ends), so calls from several
// threads run at once, as the accessibility interface promises.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

#include <systemd/sd-bus.h>

namespace hmdesktop {

// How a call ended.
enum class CallStatus {
  ok,
  gone,         // the object or the process that owned it no longer exists
  timeout,      // no answer within the messaging limit
  unsupported,  // the object exists but has no such interface or method
  noBus,        // the bus cannot be reached
  failed,       // any other error answer
};

// An owned reply message (null when the call did not succeed).
class Reply {
 public:
  Reply() = default;
  explicit Reply(sd_bus_message* message) : message_(message) {}
  Reply(Reply&& other) noexcept;
  Reply& operator=(Reply&& other) noexcept;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();
  sd_bus_message* get() const { return message_; }
  explicit operator bool() const { return message_ != nullptr; }

 private:
  sd_bus_message* message_ = nullptr;
};

// One method call of a batch: destination, object, interface, member and a
// writer that appends the arguments (none when empty).
struct Call {
  std::string destination;
  std::string path;
  std::string interface;
  std::string member;
  std::function<int(sd_bus_message*)> appendArguments;
};

struct Answer {
  CallStatus status = CallStatus::failed;
  Reply reply;
};

enum class Bus { session, accessibility };

// This thread's connection, or null when the bus cannot be reached. The
// accessibility bus's address comes from org.a11y.Bus on the session bus.
sd_bus* Connection(Bus bus);
// Drops this thread's connection to the bus (after the peer went away).
void ResetConnection(Bus bus);
// A new private connection for an observer, or null.
sd_bus* OpenConnection(Bus bus);

// Sends every call at once and waits for all answers (one round trip of
// waiting for the whole batch), each within the messaging limit. A process
// that let a call run out of time is sent nothing for one limit: its calls
// end at once as timed out.
std::vector<Answer> CallBatch(Bus bus, const std::vector<Call>& calls);
Answer CallOne(Bus bus, const Call& call);

// The process behind a name on the bus; 0 when unknown.
pid_t ProcessOfName(Bus bus, const std::string& name);

// org.freedesktop.DBus.Properties.Get of one property; the reply holds a variant.
Call PropertyCall(const std::string& destination, const std::string& path, const std::string& interface,
                  const std::string& property);

// The messaging limit in microseconds (6 s unless set).
uint64_t MessagingTimeoutMicros();
void SetMessagingTimeoutMicros(uint64_t micros);

// Figures for the benchmark: batches waited for and messages sent, process-wide.
struct CallCounters {
  uint64_t batches;
  uint64_t messages;
};
CallCounters Counters();

// The status that an error reply or a negative sd-bus code stands for.
CallStatus StatusOfError(const sd_bus_error* error, int code);

}  // namespace hmdesktop
