#include "engine/RunObserver.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "ax/AXHelpers.h"
#include "ax/AXObserver.h"

struct HMRunObserver::State {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  uint64_t events = 0;
  uint64_t removals = 0;
  std::optional<HMRunObserver::Clock::time_point> firstRemoval;
  // The elements announced removed since the mark, held so that their
  // addresses cannot come back as other elements meanwhile.
  std::unordered_set<AXUIElementRef> removed;
  std::vector<HMElementRef> removedHeld;
  std::atomic<bool> stopping{false};
};

namespace {

void observed(AXObserverRef, AXUIElementRef element, CFStringRef notification, void* context) {
  auto* state = static_cast<HMRunObserver::State*>(context);
  const bool removal = HMNotificationName(notification) == kHMRemovalNotification;
  {
    std::lock_guard lock(state->mutex);
    ++state->events;
    if (removal) {
      ++state->removals;
      if (!state->firstRemoval) state->firstRemoval = HMRunObserver::Clock::now();
      if (element && state->removed.insert(element).second)
        state->removedHeld.push_back(HMElementRef::retain(element));
    }
  }
  state->changed.notify_all();
}

}  // namespace

HMRunObserver::HMRunObserver(pid_t pid) : state_(std::make_shared<State>()) {
  std::mutex readyMutex;
  std::condition_variable readyChanged;
  bool ready = false;
  // The callbacks come on the thread whose loop serves the source: a loop of
  // its own keeps them away from whatever the caller's loop serves.
  thread_ = std::thread([&, state = state_] {
    HMObserverRef observer = HMCreateObserver(pid, observed);
    HMElementRef application;
    bool registered = false;
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    if (observer) {
      application = HMApplicationElement(pid);
      for (const char* name : {kHMRemovalNotification, kHMLayoutNotification}) {
        if (HMObserveNotification(observer.get(), application.get(), name, state.get()) == kAXErrorSuccess) {
          registered = true;
        }
      }
      HMAddObserverToRunLoop(observer.get(), loop);
    }
    {
      // Notified under the lock: the constructor's wait returns, and its
      // stack with this condition variable goes, only after the notify.
      std::lock_guard lock(readyMutex);
      loop_ = loop;
      watching_ = registered;
      ready = true;
      readyChanged.notify_all();
    }
    while (registered && !state->stopping) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0);
    if (observer) HMRemoveObserverFromRunLoop(observer.get(), loop);
  });
  std::unique_lock lock(readyMutex);
  readyChanged.wait(lock, [&] { return ready; });
}

HMRunObserver::~HMRunObserver() {
  // The loop's thread ends only after this work has run, so the loop is
  // still there to take it; posted work waits even while the loop is idle.
  if (watching_) {
    HMRunLoopPerform(loop_, [state = state_, loop = loop_] {
      state->stopping = true;
      CFRunLoopStop(loop);
    });
  }
  if (thread_.joinable()) thread_.join();
}

uint64_t HMRunObserver::events() const {
  std::lock_guard lock(state_->mutex);
  return state_->events;
}

uint64_t HMRunObserver::removals() const {
  std::lock_guard lock(state_->mutex);
  return state_->removals;
}

uint64_t HMRunObserver::waitForEvents(uint64_t seen, Clock::time_point until) const {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait_until(lock, until, [&] { return state_->events > seen; });
  return state_->events;
}

void HMRunObserver::mark() {
  std::lock_guard lock(state_->mutex);
  state_->firstRemoval.reset();
  state_->removed.clear();
  state_->removedHeld.clear();
}

size_t HMRunObserver::removedSinceMark(const std::vector<AXUIElementRef>& elements) const {
  std::lock_guard lock(state_->mutex);
  return static_cast<size_t>(std::count_if(elements.begin(), elements.end(), [&](AXUIElementRef element) {
    return element && state_->removed.count(element) > 0;
  }));
}

std::optional<HMRunObserver::Clock::time_point> HMRunObserver::firstRemovalSinceMark() const {
  std::lock_guard lock(state_->mutex);
  return state_->firstRemoval;
}
