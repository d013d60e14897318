/*
 * Holds one process-wide flag that a cancel sets, waking every sleeper so that
 * HMSleepUnlessCancelled returns early.
 */
#include "engine/Cancellation.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

struct Request {
  std::atomic<bool> made{false};
  std::mutex mutex;
  std::condition_variable changed;
};

Request& request() {
  static Request* r = new Request();  // read by runs that may outlive main's statics
  return *r;
}

}  // namespace

void HMCancelDismissRuns() {
  Request& r = request();
  {
    // Setting the flag under the mutex keeps a sleeper from missing the notification between
    // testing the flag and starting to wait.
    std::lock_guard<std::mutex> lock(r.mutex);
    r.made.store(true);
  }
  r.changed.notify_all();
}

bool HMDismissRunsCancelled() { return request().made.load(); }

void HMResetDismissCancellation() {
  Request& r = request();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.made.store(false);
}

bool HMSleepUnlessCancelled(std::chrono::milliseconds duration) {
  Request& r = request();
  std::unique_lock<std::mutex> lock(r.mutex);
  return !r.changed.wait_for(lock, duration, [&r] { return r.made.load(); });
}
