#include "platform/desktop/DesktopObserver.h"

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/desktop/AtspiBus.h"
#include "platform/desktop/AtspiTree.h"
#include "platform/desktop/DesktopAccessibility.h"
#include "platform/values/Objects.h"

namespace hmdesktop {

namespace {

constexpr const char* kObjectEvents = "org.a11y.atspi.Event.Object";
constexpr const char* kWindowEvents = "org.a11y.atspi.Event.Window";

struct EventKind {
  const char* registryName;  // what the registry is told to have sent
  const char* interface;
  const char* member;
  const char* detail;  // the first argument, or null for any
  const char* notification;
  bool childInData;  // the element is the child the event names, not its source
};

constexpr EventKind kEvents[] = {
    {"window:create", kWindowEvents, "Create", nullptr, "AXWindowCreated", false},
    {"window:destroy", kWindowEvents, "Destroy", nullptr, "AXUIElementDestroyed", false},
    {"object:children-changed:add", kObjectEvents, "ChildrenChanged", "add", "AXCreated", true},
    {"object:children-changed:remove", kObjectEvents, "ChildrenChanged", "remove", "AXUIElementDestroyed",
     true},
    {"object:state-changed:showing", kObjectEvents, "StateChanged", "showing", "AXLayoutChanged", false},
};

struct Delivery {
  uint64_t handle;
  std::string notification;
  void* refcon;
};

}  // namespace

struct ObserverState;

// One match of one event kind, with what its callback needs.
struct Match {
  ObserverState* state;
  const EventKind* kind;
  sd_bus_slot* slot = nullptr;
};

struct ObserverState {
  pid_t pid = 0;
  std::string application;  // the application's unique name on the bus
  AXObserverCallback callback = nullptr;
  AXObserverRef owner = nullptr;  // cleared when the observer goes away
  int watch = -1;                 // our own descriptor of the connection, for the run loop
  std::mutex mutex;
  sd_bus* bus = nullptr;
  std::map<std::pair<uint64_t, std::string>, void*> refcons;
  std::map<std::string, std::vector<std::unique_ptr<Match>>> matches;  // per notification name
  std::vector<Delivery> collected;                                     // while the connection is processed
  std::shared_ptr<HMRunLoopSource> source;
};

// What the observer object holds; going away ends the observer's connection.
struct ObserverHandle : HMObserverBackendState {
  std::shared_ptr<ObserverState> state;
  ~ObserverHandle() override;
};

namespace {

// The read end of a pipe nobody writes to: never readable, never at end.
int deadDescriptor() {
  static int fd = [] {
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    return fds[0];
  }();
  return fd;
}

// A run loop may still list the source after the observer went: its
// descriptor goes quiet instead of closing, so the loop neither spins nor
// watches a reused number.
void silence(int fd) {
  int dead = deadDescriptor();
  if (fd >= 0 && dead >= 0) dup3(dead, fd, O_CLOEXEC);
}

// Called inside sd_bus_process, under the state's lock: only collects.
int onEvent(sd_bus_message* message, void* userdata, sd_bus_error*) {
  auto* match = static_cast<Match*>(userdata);
  ObserverState* state = match->state;
  const char* detail = nullptr;
  int32_t detail1 = 0, detail2 = 0;
  // An event that cannot be read names no element: nothing to deliver.
  if (sd_bus_message_read(message, "sii", &detail, &detail1, &detail2) <= 0) return 0;
  ObjectRef object{sd_bus_message_get_sender(message) ? sd_bus_message_get_sender(message) : "",
                   sd_bus_message_get_path(message) ? sd_bus_message_get_path(message) : ""};
  if (match->kind->childInData) {
    const char* bus = nullptr;
    const char* path = nullptr;
    if (sd_bus_message_enter_container(message, 'v', "(so)") <= 0 ||
        sd_bus_message_read(message, "(so)", &bus, &path) <= 0 || !bus || !path)
      return 0;
    object = ObjectRef{bus, path};
  }
  if (object.bus.empty() || object.path.empty()) return 0;
  const uint64_t handle = HandleOfObject(state->pid, object);
  const std::string name = match->kind->notification;
  // The element's own registration, else the application's.
  auto it = state->refcons.find({handle, name});
  if (it == state->refcons.end()) it = state->refcons.find({0, name});
  if (it == state->refcons.end()) return 0;
  state->collected.push_back({handle, name, it->second});
  return 0;
}

void deliver(const std::shared_ptr<ObserverState>& state) {
  std::vector<Delivery> ready;
  AXObserverRef owner = nullptr;
  {
    std::lock_guard lock(state->mutex);
    if (!state->bus) return;
    int r = 0;
    while ((r = sd_bus_process(state->bus, nullptr)) > 0) {
    }
    if (r < 0) {
      // The bus went away: nothing more will come.
      silence(state->watch);
      return;
    }
    ready.swap(state->collected);
    owner = state->owner;
  }
  if (!owner) return;
  for (const Delivery& d : ready) {
    AXUIElementRef element = HMInternElement(state->pid, d.handle);
    CFStringRef notification = CFStringCreateWithUTF8(d.notification);
    state->callback(owner, element, notification, d.refcon);
    CFRelease(notification);
    CFRelease(element);
  }
}

std::string matchRule(const ObserverState& state, const EventKind& kind) {
  std::string rule = std::string("type='signal',sender='") + state.application + "',interface='" +
                     kind.interface + "',member='" + kind.member + "'";
  if (kind.detail) rule += std::string(",arg0='") + kind.detail + "'";
  return rule;
}

bool knownNotification(std::string_view name) {
  for (const EventKind& kind : kEvents)
    if (name == kind.notification) return true;
  return false;
}

ObserverState* stateOf(AXObserverRef observer) {
  if (!observer || observer->type != kHMTypeObserver) return nullptr;
  auto* handle = dynamic_cast<const ObserverHandle*>(observer->state.get());
  return handle ? handle->state.get() : nullptr;
}

// Starts hearing the events behind one notification: the bus's matches, and
// the registry told, so that the applications send them at all. Both go
// out without waiting; their answers come through the run loop's source.
AXError listen(ObserverState& state, const std::string& name) {
  auto& matches = state.matches[name];
  for (const EventKind& kind : kEvents) {
    if (name != kind.notification) continue;
    auto match = std::make_unique<Match>(Match{&state, &kind});
    if (sd_bus_add_match_async(state.bus, &match->slot, matchRule(state, kind).c_str(), onEvent, nullptr,
                               match.get()) < 0)
      return kAXErrorCannotComplete;
    if (sd_bus_call_method_async(state.bus, nullptr, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                 "org.a11y.atspi.Registry", "RegisterEvent", nullptr, nullptr, "sass",
                                 kind.registryName, 0, state.application.c_str()) < 0)
      return kAXErrorCannotComplete;
    matches.push_back(std::move(match));
  }
  return sd_bus_flush(state.bus) >= 0 ? kAXErrorSuccess : kAXErrorCannotComplete;
}

// The matches go whatever happens; a registry that was not told keeps
// sending the events, which nothing here matches any more.
AXError stopListening(ObserverState& state, const std::string& name) {
  auto it = state.matches.find(name);
  if (it == state.matches.end()) return kAXErrorSuccess;
  bool told = true;
  for (auto& match : it->second) {
    sd_bus_slot_unref(match->slot);
    told = sd_bus_call_method_async(state.bus, nullptr, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                    "org.a11y.atspi.Registry", "DeregisterEvent", nullptr, nullptr, "s",
                                    match->kind->registryName) >= 0 &&
           told;
  }
  state.matches.erase(it);
  told = sd_bus_flush(state.bus) >= 0 && told;
  return told ? kAXErrorSuccess : kAXErrorCannotComplete;
}

}  // namespace

ObserverHandle::~ObserverHandle() {
  {
    std::lock_guard lock(state->mutex);
    state->owner = nullptr;
    for (auto& [name, matches] : state->matches)
      for (auto& match : matches) sd_bus_slot_unref(match->slot);
    state->matches.clear();
    // The registry forgets our events with the connection.
    state->bus = sd_bus_flush_close_unref(state->bus);
  }
  // A loop may still list the source: it goes quiet now and closes when removed.
  silence(state->watch);
}

std::string NotificationOfEvent(std::string_view interface, std::string_view member,
                                std::string_view detail) {
  for (const EventKind& kind : kEvents)
    if (interface == kind.interface && member == kind.member && (!kind.detail || detail == kind.detail))
      return kind.notification;
  return {};
}

AXError ObserverCreate(pid_t pid, AXObserverCallback callback, AXObserverRef* out) {
  if (pid <= 0 || !callback || !out) return kAXErrorIllegalArgument;
  *out = nullptr;
  // Without the application on the bus there is nothing to hear.
  std::optional<ObjectRef> root = ObjectOfHandle(pid, 0);
  if (!root) return kAXErrorCannotComplete;
  sd_bus* bus = OpenConnection(Bus::accessibility);
  if (!bus) return kAXErrorCannotComplete;
  int fd = sd_bus_get_fd(bus);
  int watch = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1;
  if (watch < 0) {
    sd_bus_flush_close_unref(bus);
    return kAXErrorCannotComplete;
  }
  auto state = std::make_shared<ObserverState>();
  state->pid = pid;
  state->application = root->bus;
  state->callback = callback;
  state->bus = bus;
  state->watch = watch;
  std::weak_ptr<ObserverState> weak = state;
  state->source = HMRunLoopSourceAdoptingFd(watch, [weak] {
    if (auto s = weak.lock()) deliver(s);
  });
  auto handle = std::make_unique<ObserverHandle>();
  handle->state = state;
  auto* observer = new HMObserverObject(std::move(handle));
  state->owner = observer;
  *out = observer;
  return kAXErrorSuccess;
}

AXError ObserverAdd(AXObserverRef observer, AXUIElementRef element, std::string_view notification,
                    void* refcon) {
  ObserverState* state = stateOf(observer);
  if (!state || !element || element->type != kHMTypeElement || notification.empty() ||
      element->pid != state->pid)
    return kAXErrorIllegalArgument;
  if (!knownNotification(notification)) return kAXErrorNotificationUnsupported;
  const std::string name(notification);
  std::lock_guard lock(state->mutex);
  if (!state->bus) return kAXErrorCannotComplete;
  if (!state->refcons.emplace(std::make_pair(element->handle, name), refcon).second)
    return kAXErrorNotificationAlreadyRegistered;
  if (state->matches.count(name)) return kAXErrorSuccess;
  const AXError code = listen(*state, name);
  if (code != kAXErrorSuccess) {
    state->refcons.erase({element->handle, name});
    // The caller hears why listening failed; undoing it can only fail the same way.
    (void)stopListening(*state, name);
  }
  return code;
}

AXError ObserverRemove(AXObserverRef observer, AXUIElementRef element, std::string_view notification) {
  ObserverState* state = stateOf(observer);
  if (!state || !element || element->type != kHMTypeElement || notification.empty() ||
      element->pid != state->pid)
    return kAXErrorIllegalArgument;
  const std::string name(notification);
  std::lock_guard lock(state->mutex);
  if (state->refcons.erase({element->handle, name}) == 0) return kAXErrorNotificationNotRegistered;
  bool stillWanted = false;
  for (const auto& [key, refcon] : state->refcons) stillWanted = stillWanted || key.second == name;
  if (!stillWanted && state->bus) return stopListening(*state, name);
  return kAXErrorSuccess;
}

CFRunLoopSourceRef ObserverSource(AXObserverRef observer) {
  ObserverState* state = stateOf(observer);
  return state ? state->source.get() : nullptr;
}

}  // namespace hmdesktop
