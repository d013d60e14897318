/*
 * Remembers, per process id, when an accessibility call last ran out of time, so that later calls
 * can be refused without being sent. BeginCall and EndCall bracket one call: the first looks the
 * mark up, the second sets or clears it from the result and the elapsed time. All marks sit in one
 * table under one mutex.
 */
#include "ax/AXMessaging.h"

#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/MessagingLimit.h"

namespace {

constexpr double kDefaultLimitSeconds = 6;
// A call that failed this close to the limit ran out of it (the platform
// gives up a little after the limit, never before).
constexpr double kRanOutShare = 0.9;

const std::optional<double>& configuredLimit() {
  static const std::optional<double> limit = HMMessagingLimitSetting();
  return limit;
}

struct Marks {
  std::mutex mutex;
  std::unordered_map<pid_t, hmax::Clock::time_point> ranOutAt;
};

// Allocated once and never freed, so calls made during static destruction still find a live table.
Marks& marks() {
  static auto* m = new Marks();
  return *m;
}

hmax::Clock::duration limitDuration() {
  return std::chrono::duration_cast<hmax::Clock::duration>(
      std::chrono::duration<double>(HMMessagingTimeLimit()));
}

// The caller holds m.mutex. With the 6 s limit a mark 5 s old still counts; one 6 s old is erased.
bool markedLocked(Marks& m, pid_t pid, hmax::Clock::time_point now) {
  auto it = m.ranOutAt.find(pid);
  if (it == m.ranOutAt.end()) return false;
  if (now - it->second < limitDuration()) return true;
  m.ranOutAt.erase(it);
  return false;
}

void applyLimit() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The platform's own default is the same 6 s: only a setting is applied.
    if (!configuredLimit()) return;
    AXUIElementRef systemWide = AXUIElementCreateSystemWide();
    AXUIElementSetMessagingTimeout(systemWide, static_cast<float>(HMMessagingTimeLimit()));
    CFRelease(reinterpret_cast<CFTypeRef>(systemWide));
  });
}

}  // namespace

double HMMessagingTimeLimit() { return configuredLimit().value_or(kDefaultLimitSeconds); }

bool HMProcessIsUnresponsive(pid_t pid) {
  Marks& m = marks();
  std::lock_guard lock(m.mutex);
  return markedLocked(m, pid, hmax::Clock::now());
}

namespace hmax {

bool BeginCall(pid_t pid) {
  applyLimit();
  Marks& m = marks();
  std::lock_guard lock(m.mutex);
  return !markedLocked(m, pid, Clock::now());
}

void EndCall(pid_t pid, AXError code, Clock::time_point started) {
  const Clock::time_point now = Clock::now();
  Marks& m = marks();
  std::lock_guard lock(m.mutex);
  if (code != kAXErrorCannotComplete) {
    m.ranOutAt.erase(pid);
    return;
  }
  // At 6 s the threshold is 5.4 s. A quicker failure neither sets a mark nor clears an earlier
  // one.
  if (std::chrono::duration<double>(now - started).count() >= kRanOutShare * HMMessagingTimeLimit()) {
    m.ranOutAt[pid] = now;
  }
}

}  // namespace hmax
