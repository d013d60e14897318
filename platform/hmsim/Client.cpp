// The simulated system's backend of platform/Accessibility.h: the element calls.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/hmsim/Accessibility.h"
#include "platform/values/Objects.h"
#include "platform/hmsim/Transport.h"
#include "platform/hmsim/Trust.h"
#include "platform/hmsim/Wire.h"

namespace {

// Idle connections per socket path. A connection serves one call at a time;
// parallel callers each take their own.
class ConnectionPool {
 public:
  // Hands out the connection released last, or opens one when none is idle. The caller owns the
  // descriptor until it calls release or closes it. reused warns that the server may have hung up
  // while the connection lay idle.
  int acquire(const std::string& path, HMWireDeadline deadline, bool* reused, bool* timedOut) {
    {
      std::lock_guard lock(mutex_);
      auto& idle = idle_[path];
      if (!idle.empty()) {
        int fd = idle.back();
        idle.pop_back();
        *reused = true;
        return fd;
      }
    }
    *reused = false;
    // Connects after the lock is dropped, so a slow server does not hold up callers of other
    // paths.
    return HMConnectUnixBefore(path, deadline, timedOut);
  }

  // The server behind path is gone: its idle connections are of no use.
  void discard(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = idle_.find(path);
    if (it == idle_.end()) return;
    for (int fd : it->second) close(fd);
    idle_.erase(it);
  }

  // Takes over fd. Only a connection whose answer was read in full may come back, or the next
  // caller would read the rest of an old answer as its own.
  void release(const std::string& path, int fd) {
    std::lock_guard lock(mutex_);
    auto& idle = idle_[path];
    if (idle.size() >= kMaxIdle) {
      close(fd);
      return;
    }
    idle.push_back(fd);
  }

 private:
  // Counts per path, not over the whole pool: the 17th idle connection to one server is closed.
  static constexpr size_t kMaxIdle = 16;
  std::mutex mutex_;
  std::map<std::string, std::vector<int>> idle_;
};

ConnectionPool& pool() {
  static auto* p = new ConnectionPool();
  return *p;
}

// Socket paths for the whole process, worked out again only when the root's
// variables change: making sure of the root's directories costs several
// system calls, and every reader thread would otherwise pay them.
std::string socketPath(pid_t pid) {
  std::string key;
  for (const char* name : {"HMSIM_ROOT", "XDG_RUNTIME_DIR"}) {
    const char* value = std::getenv(name);
    key += value ? value : "";
    // The terminator keeps the two values apart: "a" then nothing differs from nothing then "a".
    // An unset variable counts as an empty one.
    key += '\0';
  }
  static std::mutex mutex;
  static auto* rootKey = new std::string();
  static auto* paths = new std::map<pid_t, std::string>();
  std::lock_guard lock(mutex);
  if (key != *rootKey) {
    paths->clear();
    *rootKey = key;
  }
  auto it = paths->find(pid);
  if (it == paths->end()) it = paths->emplace(pid, HMAXSocketPath(pid)).first;
  // Returned as a copy made under the lock, because a later change of root clears the map.
  return it->second;
}

constexpr float kDefaultMessagingTimeout = 6;
std::atomic<float> gMessagingTimeout{kDefaultMessagingTimeout};

enum class Exchange { answered, closed, timedOut };

Exchange exchange(int fd, const std::string& request, std::string& answer, HMWireDeadline deadline) {
  bool timedOut = false;
  // The read is skipped once the write has failed. Both work towards the same deadline, so time
  // spent writing is taken from the reading.
  if (HMWriteFrameBefore(fd, request, deadline, &timedOut) &&
      HMReadFrameBefore(fd, answer, deadline, &timedOut))
    return Exchange::answered;
  return timedOut ? Exchange::timedOut : Exchange::closed;
}

}  // namespace

HMWireDeadline HMAXCallDeadline() {
  const auto limit = std::chrono::duration<double>(gMessagingTimeout.load());
  // A point in time, not a duration: successive steps share what is left. The steady clock keeps
  // changes of the wall clock from stretching or cutting a call.
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit);
}

void HMSimSetMessagingTimeout(float seconds) {
  gMessagingTimeout.store(seconds > 0 ? seconds : kDefaultMessagingTimeout);
}

// The same failure to connect means different things: a caller that holds the permission is told
// the element is no longer valid, one that lacks it that the interface is disabled.
AXError HMAXUnreachableCode() {
  return HMIsExecutableTrusted(HMExecutablePathOfProcess(getpid())) ? kAXErrorInvalidUIElement
                                                                    : kAXErrorAPIDisabled;
}

// Sends one request to the server of pid and returns the code in its answer. reply is filled
// whenever the answer is well formed, even if the code is an error, and left untouched otherwise.
AXError HMAXCall(pid_t pid, const nlohmann::json& request, nlohmann::json* reply) {
  if (pid <= 0) return kAXErrorIllegalArgument;
  std::string path = socketPath(pid);
  std::string payload = request.dump();
  std::string answer;
  // One limit for the whole call, retry included: a server that does not
  // answer in time gives kAXErrorCannotComplete, and its late answer goes
  // with the closed connection.
  const HMWireDeadline deadline = HMAXCallDeadline();
  // A pooled connection may have been closed by the server since; one retry
  // on a fresh connection tells that apart from a gone process.
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool reused = false;
    bool timedOut = false;
    int fd = pool().acquire(path, deadline, &reused, &timedOut);
    if (fd < 0) {
      if (timedOut) return kAXErrorCannotComplete;
      pool().discard(path);
      return HMAXUnreachableCode();
    }
    const Exchange exchanged = exchange(fd, payload, answer, deadline);
    if (exchanged != Exchange::answered) {
      close(fd);
      if (exchanged == Exchange::timedOut) return kAXErrorCannotComplete;
      if (reused) continue;
      pool().discard(path);
      return HMAXUnreachableCode();
    }
    // Released before parsing: the frame has been read to its end, so the connection is usable
    // whatever the JSON holds.
    pool().release(path, fd);
    auto doc = nlohmann::json::parse(answer, nullptr, false);
    if (!doc.is_object()) return kAXErrorFailure;
    auto code = doc.find("c");
    if (code == doc.end() || !code->is_number_integer()) return kAXErrorFailure;
    // Taken before the move below, which empties the document that code points into.
    AXError result = code->get<AXError>();
    if (reply) *reply = std::move(doc);
    return result;
  }
  return HMAXUnreachableCode();
}

namespace {

// Lists nest no deeper than this: a server's answer must not run the
// decoder's recursion off the stack.
constexpr int kDecodeDepthLimit = 64;

// Each value is an object with one member whose key names the type: {"i":5} gives a number,
// {"l":[{"s":"a"},{"i":2}]} an array of two. The caller gets a reference to release, or null for
// another shape.
CFTypeRef decodeValue(const nlohmann::json& value, pid_t pid, int depth) {
  // The outermost value has depth 0, so depth 64 still decodes and depth 65 gives null.
  if (!value.is_object() || value.size() != 1 || depth > kDecodeDepthLimit) return nullptr;
  auto entry = value.begin();
  const std::string& key = entry.key();
  const nlohmann::json& v = entry.value();
  if (key == "s" && v.is_string()) return CFStringCreateWithUTF8(v.get_ref<const std::string&>());
  if (key == "i" && v.is_number_integer()) return CFNumberCreateInt64(v.get<int64_t>());
  if (key == "d" && v.is_number()) return CFNumberCreateDouble(v.get<double>());
  if (key == "b" && v.is_boolean()) return CFBooleanCreate(v.get<bool>());
  // Interned, so equal handles give the same object while it is referenced; handle 0 is the
  // application itself.
  if (key == "e" && v.is_number_unsigned()) return HMInternElement(pid, v.get<uint64_t>());
  if ((key == "p" || key == "z") && v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number()) {
    double a = v[0].get<double>(), b = v[1].get<double>();
    return key == "p" ? CFTypeRef(AXValueCreatePoint({a, b})) : CFTypeRef(AXValueCreateSize({a, b}));
  }
  if (key == "l" && v.is_array()) {
    std::vector<CFTypeRef> entries;
    entries.reserve(v.size());
    for (const auto& item : v) {
      CFTypeRef decoded = decodeValue(item, pid, depth + 1);
      // An entry that cannot be decoded is left out, so the array may be shorter than the list
      // sent.
      if (decoded) entries.push_back(decoded);
    }
    CFArrayRef array = CFArrayCreate(entries);
    for (CFTypeRef decoded : entries) CFRelease(decoded);
    return array;
  }
  return nullptr;
}

}  // namespace

CFTypeRef HMDecodeValue(const nlohmann::json& value, pid_t pid) { return decodeValue(value, pid, 0); }

bool HMSimIsProcessTrusted(bool prompt) {
  std::string self = HMExecutablePathOfProcess(getpid());
  bool trusted = HMIsExecutableTrusted(self);
  // The system shows its prompt only to a process that lacks the permission.
  // A prompt that cannot be recorded is one the system did not show; the
  // answer stands.
  if (prompt && !trusted) (void)HMTrustRecordPrompt(self);
  return trusted;
}

namespace {

bool isElement(AXUIElementRef element) { return element && element->type == kHMTypeElement; }

}  // namespace

AXError HMSimCopyAttributeValue(AXUIElementRef element, std::string_view attribute, CFTypeRef* value) {
  // A refused argument leaves *value as it was; past this line it is null unless the call
  // succeeds.
  if (!isElement(element) || !value || attribute.empty()) return kAXErrorIllegalArgument;
  *value = nullptr;
  nlohmann::json reply;
  AXError code =
      HMAXCall(element->pid, {{"op", "attr"}, {"e", element->handle}, {"a", std::string(attribute)}}, &reply);
  if (code != kAXErrorSuccess) return code;
  auto v = reply.find("v");
  CFTypeRef decoded = v == reply.end() ? nullptr : HMDecodeValue(*v, element->pid);
  if (!decoded) return kAXErrorNoValue;
  *value = decoded;
  return kAXErrorSuccess;
}

AXError HMSimCopyMultipleAttributeValues(AXUIElementRef element, std::span<const std::string_view> attributes,
                                         uint32_t options, CFArrayRef* values) {
  if (!isElement(element) || !values || attributes.empty()) return kAXErrorIllegalArgument;
  *values = nullptr;
  nlohmann::json names = nlohmann::json::array();
  for (std::string_view name : attributes) {
    if (name.empty()) return kAXErrorIllegalArgument;
    names.push_back(std::string(name));
  }
  const bool stopOnError = (options & kAXCopyMultipleAttributeOptionStopOnError) != 0;
  nlohmann::json reply;
  AXError code =
      HMAXCall(element->pid, {{"op", "attrs"}, {"e", element->handle}, {"a", std::move(names)}}, &reply);
  if (code != kAXErrorSuccess) return code;
  auto v = reply.find("v");
  // Entries carry no names and are matched by position, so a different count makes the whole
  // answer useless.
  if (v == reply.end() || !v->is_array() || v->size() != attributes.size()) return kAXErrorFailure;
  std::vector<CFTypeRef> list;
  list.reserve(attributes.size());
  AXError firstError = kAXErrorSuccess;
  for (const auto& entry : *v) {
    CFTypeRef decoded = nullptr;
    AXError entryCode = kAXErrorNoValue;
    // An entry with "x" is the attribute's error code. find on something other than an object
    // gives end, so it may run before the is_object test.
    if (auto x = entry.find("x"); entry.is_object() && x != entry.end() && x->is_number_integer()) {
      entryCode = x->get<AXError>();
    } else {
      decoded = HMDecodeValue(entry, element->pid);
    }
    if (!decoded) {
      // A failed read, or a value this side cannot read: no value, with its code.
      if (entryCode == kAXErrorSuccess) entryCode = kAXErrorNoValue;
      if (firstError == kAXErrorSuccess) firstError = entryCode;
      decoded = AXValueCreateAXError(entryCode);
    }
    list.push_back(decoded);
  }
  // The option is applied here, not sent: the server has answered for each attribute by now. With
  // the codes success, no value, failure the call returns no value and *values stays null; without
  // the option the two errors stand in the array as values.
  if (stopOnError && firstError != kAXErrorSuccess) {
    for (CFTypeRef entry : list) CFRelease(entry);
    return firstError;
  }
  *values = CFArrayCreate(list);
  for (CFTypeRef entry : list) CFRelease(entry);
  return kAXErrorSuccess;
}

AXError HMSimCopyActionNames(AXUIElementRef element, CFArrayRef* names) {
  if (!isElement(element) || !names) return kAXErrorIllegalArgument;
  *names = nullptr;
  nlohmann::json reply;
  AXError code = HMAXCall(element->pid, {{"op", "actions"}, {"e", element->handle}}, &reply);
  if (code != kAXErrorSuccess) return code;
  std::vector<CFTypeRef> list;
  // An answer without a list still succeeds, with an empty array; entries that are not strings are
  // skipped.
  if (auto v = reply.find("v"); v != reply.end() && v->is_array())
    for (const auto& name : *v)
      if (name.is_string()) list.push_back(CFStringCreateWithUTF8(name.get_ref<const std::string&>()));
  *names = CFArrayCreate(list);
  for (CFTypeRef entry : list) CFRelease(entry);
  return kAXErrorSuccess;
}

AXError HMSimPerformAction(AXUIElementRef element, std::string_view action) {
  if (!isElement(element) || action.empty()) return kAXErrorIllegalArgument;
  return HMAXCall(element->pid, {{"op", "press"}, {"e", element->handle}, {"a", std::string(action)}},
                  nullptr);
}
