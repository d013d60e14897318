// An observer on Notification Center for the length of one run: removals
// and layout changes counted on a thread of its own, so that a wait can
// follow what Notification Center does instead of a fixed clock.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "ax/AXRef.h"
#include "platform/RunLoop.h"

inline constexpr const char* kHMRemovalNotification = "AXUIElementDestroyed";
inline constexpr const char* kHMLayoutNotification = "AXLayoutChanged";

class HMRunObserver {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts watching the process's application element; watching() is false
  // when the observer or both registrations were refused.
  explicit HMRunObserver(pid_t pid);
  ~HMRunObserver();
  HMRunObserver(const HMRunObserver&) = delete;
  HMRunObserver& operator=(const HMRunObserver&) = delete;

  bool watching() const { return watching_; }
  // Every notification received so far, and the removals among them.
  uint64_t events() const;
  uint64_t removals() const;
  // Returns once more than seen events have arrived, or at until; the
  // events received by then.
  uint64_t waitForEvents(uint64_t seen, Clock::time_point until) const;
  // Forgets the removals seen so far; firstRemovalSinceMark() then gives
  // when the first removal after this call arrived, if one has.
  void mark();
  std::optional<Clock::time_point> firstRemovalSinceMark() const;
  // How many of elements were themselves announced removed since mark().
  size_t removedSinceMark(const std::vector<AXUIElementRef>& elements) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::thread thread_;
  CFRunLoopRef loop_ = nullptr;
  bool watching_ = false;
};
