// Observers: a dedicated connection on which the server pushes events; its
// run-loop source calls the callback on the thread that serves the loop.
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/hmsim/Accessibility.h"
#include "platform/values/Objects.h"
#include "platform/hmsim/Transport.h"
#include "platform/hmsim/Wire.h"

struct HMObserverState {
  pid_t pid = 0;
  int fd = -1;
  uint64_t token = 0;
  AXObserverCallback callback = nullptr;
  AXObserverRef owner = nullptr;  // cleared when the observer goes away
  std::mutex mutex;
  std::map<std::pair<uint64_t, std::string>, void*> refcons;
  std::shared_ptr<HMRunLoopSource> source;
};

namespace {

// The read end of a pipe nobody writes to: never readable, never at end.
int deadDescriptor() {
  static int fd = [] {
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    return fds[0];  // the write end stays open for the life of the process
  }();
  return fd;
}

// A run loop may still hold the source after the connection ended or the
// observer was released; the descriptor then goes quiet instead of closing,
// so the loop neither spins nor watches a reused number.
void silence(int fd) {
  int dead = deadDescriptor();
  if (fd >= 0 && dead >= 0) dup3(dead, fd, O_CLOEXEC);
}

void deliver(const std::shared_ptr<HMObserverState>& state) {
  std::string frame;
  if (!HMReadFrame(state->fd, frame)) {
    silence(state->fd);
    return;
  }
  auto event = nlohmann::json::parse(frame, nullptr, false);
  if (!event.is_object()) return;
  auto name = event.find("ev");
  auto handle = event.find("e");
  auto registered = event.find("r");
  if (name == event.end() || !name->is_string() || handle == event.end() || !handle->is_number_unsigned() ||
      registered == event.end() || !registered->is_number_unsigned())
    return;
  void* refcon = nullptr;
  AXObserverRef owner;
  {
    std::lock_guard lock(state->mutex);
    owner = state->owner;
    auto it = state->refcons.find({registered->get<uint64_t>(), name->get<std::string>()});
    if (it == state->refcons.end() || !owner) return;
    refcon = it->second;
  }
  AXUIElementRef element = HMInternElement(state->pid, handle->get<uint64_t>());
  CFStringRef notification = CFStringCreateWithUTF8(name->get<std::string>());
  state->callback(owner, element, notification, refcon);
  CFRelease(notification);
  CFRelease(element);
}

}  // namespace

// What the observer object holds; the source's callback keeps only a weak
// reference to the state.
struct HMSimObserverHandle : HMObserverBackendState {
  explicit HMSimObserverHandle(std::shared_ptr<HMObserverState> s) : state(std::move(s)) {}
  ~HMSimObserverHandle() override;
  const std::shared_ptr<HMObserverState> state;
};

HMSimObserverHandle::~HMSimObserverHandle() {
  {
    std::lock_guard lock(state->mutex);
    state->owner = nullptr;
  }
  // A loop may still list the source: it goes quiet now and closes when removed.
  silence(state->fd);
}

AXError HMSimObserverCreate(pid_t pid, AXObserverCallback callback, AXObserverRef* out) {
  if (pid <= 0 || !callback || !out) return kAXErrorIllegalArgument;
  *out = nullptr;
  const HMWireDeadline deadline = HMAXCallDeadline();
  bool timedOut = false;
  int fd = HMConnectUnixBefore(HMAXSocketPath(pid), deadline, &timedOut);
  if (fd < 0) {
    AXError code = timedOut ? kAXErrorCannotComplete : HMAXUnreachableCode();
    return code == kAXErrorAPIDisabled ? code : kAXErrorCannotComplete;
  }
  std::string answer;
  if (!HMWriteFrameBefore(fd, R"({"op":"obs-hello"})", deadline, &timedOut) ||
      !HMReadFrameBefore(fd, answer, deadline, &timedOut)) {
    close(fd);
    return kAXErrorCannotComplete;
  }
  auto reply = nlohmann::json::parse(answer, nullptr, false);
  AXError code = kAXErrorFailure;
  if (reply.is_object() && reply.contains("c") && reply["c"].is_number_integer())
    code = reply["c"].get<AXError>();
  if (code != kAXErrorSuccess || !reply.contains("o") || !reply["o"].is_number_unsigned()) {
    close(fd);
    return code != kAXErrorSuccess ? code : kAXErrorFailure;
  }
  auto state = std::make_shared<HMObserverState>();
  state->pid = pid;
  state->fd = fd;
  state->token = reply["o"].get<uint64_t>();
  state->callback = callback;
  std::weak_ptr<HMObserverState> weak = state;
  state->source = HMRunLoopSourceAdoptingFd(fd, [weak] {
    if (auto s = weak.lock()) deliver(s);
  });
  auto* observer = new HMObserverObject(std::make_unique<HMSimObserverHandle>(state));
  state->owner = observer;
  *out = observer;
  return kAXErrorSuccess;
}

namespace {

const HMObserverState* stateOf(AXObserverRef observer) {
  if (!observer || observer->type != kHMTypeObserver) return nullptr;
  auto* handle = dynamic_cast<const HMSimObserverHandle*>(observer->state.get());
  return handle ? handle->state.get() : nullptr;
}

AXError registration(AXObserverRef observer, AXUIElementRef element, std::string_view name, bool add,
                     void* refcon) {
  auto* constState = stateOf(observer);
  if (!constState || !element || element->type != kHMTypeElement || name.empty())
    return kAXErrorIllegalArgument;
  auto* state = const_cast<HMObserverState*>(constState);
  if (element->pid != state->pid) return kAXErrorIllegalArgument;
  auto key = std::make_pair(element->handle, std::string(name));
  bool inserted = false;
  if (add) {
    // Known before the server answers, so an event right after the answer finds it.
    std::lock_guard lock(state->mutex);
    inserted = state->refcons.emplace(key, refcon).second;
  }
  AXError code = HMAXCall(state->pid,
                          {{"op", add ? "obs-add" : "obs-remove"},
                           {"o", state->token},
                           {"e", element->handle},
                           {"n", std::string(name)}},
                          nullptr);
  std::lock_guard lock(state->mutex);
  if (add && code != kAXErrorSuccess && inserted) state->refcons.erase(key);
  if (!add && code == kAXErrorSuccess) state->refcons.erase(key);
  return code;
}

}  // namespace

AXError HMSimObserverAddNotification(AXObserverRef observer, AXUIElementRef element,
                                     std::string_view notification, void* refcon) {
  return registration(observer, element, notification, true, refcon);
}

AXError HMSimObserverRemoveNotification(AXObserverRef observer, AXUIElementRef element,
                                        std::string_view notification) {
  return registration(observer, element, notification, false, nullptr);
}

CFRunLoopSourceRef HMSimObserverGetRunLoopSource(AXObserverRef observer) {
  auto* state = stateOf(observer);
  return state ? state->source.get() : nullptr;
}
