#include "platform/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

// Must be held by a shared_ptr, because adding a source recovers shared ownership from a raw
// pointer. ownsFd decides whether the destructor closes the descriptor.
struct HMRunLoopSource : std::enable_shared_from_this<HMRunLoopSource> {
  HMRunLoopSource(int f, std::function<void()> handler, bool owns)
      : fd(f), onReadable(std::move(handler)), ownsFd(owns) {}
  ~HMRunLoopSource() {
    if (ownsFd && fd >= 0) close(fd);
  }
  HMRunLoopSource(const HMRunLoopSource&) = delete;
  HMRunLoopSource& operator=(const HMRunLoopSource&) = delete;

  const int fd;
  const std::function<void()> onReadable;
  const bool ownsFd;
};

using SourceList = std::vector<std::shared_ptr<HMRunLoopSource>>;

struct HMRunLoop {
  explicit HMRunLoop(bool main) : isMain(main), wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~HMRunLoop() {
    if (wakeFd >= 0) close(wakeFd);
  }

  const bool isMain;
  const int wakeFd;
  std::mutex mutex;
  SourceList sources;  // a listed source lives at least until it is removed
  std::deque<std::function<void()>> posted;
  bool stopRequested = false;
  HMRunLoopDriver* driver = nullptr;
};

namespace {

// On Linux the main thread's thread id equals the process id.
bool onMainThread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

HMRunLoop& mainLoop() {
  static HMRunLoop* loop = new HMRunLoop(true);  // lives as long as the process
  return *loop;
}

// The write happens under the loop's lock: a thread's loop ends with its
// thread, possibly as soon as it has served what was posted, and must not
// go while another thread still writes to it. Only the main loop, which
// lives as long as the process, has a driver.
void wakeLocked(HMRunLoop& loop, std::unique_lock<std::mutex>& lock) {
  // The lock is released before calling out, since a driver that came back to this loop would
  // deadlock on the non-recursive mutex. Callers must not count on still holding the lock
  // afterwards.
  if (HMRunLoopDriver* driver = loop.driver) {
    lock.unlock();
    driver->wake();
    return;
  }
  uint64_t one = 1;
  // Fails only when the counter is full, and then the loop is woken already.
  [[maybe_unused]] ssize_t n = write(loop.wakeFd, &one, sizeof one);
}

void wake(HMRunLoop& loop) {
  std::unique_lock lock(loop.mutex);
  wakeLocked(loop, lock);
}

SourceList::iterator findSource(SourceList& sources, CFRunLoopSourceRef source) {
  return std::find_if(sources.begin(), sources.end(), [source](const auto& s) { return s.get() == source; });
}

bool hasSource(HMRunLoop& loop, CFRunLoopSourceRef source) {
  std::lock_guard lock(loop.mutex);
  return findSource(loop.sources, source) != loop.sources.end();
}

}  // namespace

CFRunLoopRef CFRunLoopGetMain() { return &mainLoop(); }

CFRunLoopRef CFRunLoopGetCurrent() {
  if (onMainThread()) return &mainLoop();
  // Destroyed when its thread ends, so a pointer to it must not be used beyond that.
  thread_local HMRunLoop loop(false);
  return &loop;
}

std::shared_ptr<HMRunLoopSource> HMRunLoopSourceCreate(int fd, std::function<void()> onReadable) {
  return std::make_shared<HMRunLoopSource>(fd, std::move(onReadable), false);
}

std::shared_ptr<HMRunLoopSource> HMRunLoopSourceAdoptingFd(int fd, std::function<void()> onReadable) {
  return std::make_shared<HMRunLoopSource>(fd, std::move(onReadable), true);
}

void CFRunLoopAddSource(CFRunLoopRef loop, CFRunLoopSourceRef source, const char*) {
  if (!loop || !source) return;
  std::shared_ptr<HMRunLoopSource> held = source->weak_from_this().lock();
  if (!held) return;  // only sources made by HMRunLoopSourceCreate can be listed
  HMRunLoopDriver* driver;
  {
    std::lock_guard lock(loop->mutex);
    if (findSource(loop->sources, source) != loop->sources.end()) return;
    loop->sources.push_back(std::move(held));
    driver = loop->driver;
  }
  if (driver)
    driver->addSource(source, source->fd);
  else
    wake(*loop);
}

void CFRunLoopRemoveSource(CFRunLoopRef loop, CFRunLoopSourceRef source, const char*) {
  if (!loop || !source) return;
  std::shared_ptr<HMRunLoopSource> removed;  // may be the last holder: let go after the driver
  HMRunLoopDriver* driver;
  {
    std::lock_guard lock(loop->mutex);
    auto it = findSource(loop->sources, source);
    if (it == loop->sources.end()) return;
    removed = std::move(*it);
    loop->sources.erase(it);
    driver = loop->driver;
  }
  // The local variable removed still holds the source here, so an owned descriptor is not closed
  // before the driver has been told.
  if (driver) driver->removeSource(source);
}

void HMRunLoopPerform(CFRunLoopRef loop, std::function<void()> work) {
  if (!loop || !work) return;
  std::unique_lock lock(loop->mutex);
  loop->posted.push_back(std::move(work));
  wakeLocked(*loop, lock);
}

void HMRunLoopServePosted(CFRunLoopRef loop) {
  if (!loop) return;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(loop->mutex);
      if (loop->posted.empty()) return;
      // Taken out under the lock but run without it, so work may post more; that is served in this
      // same call, in order.
      work = std::move(loop->posted.front());
      loop->posted.pop_front();
    }
    work();
  }
}

void HMRunLoopSourceFire(CFRunLoopSourceRef source) {
  if (source && source->onReadable) source->onReadable();
}

void CFRunLoopStop(CFRunLoopRef loop) {
  if (!loop) return;
  std::unique_lock lock(loop->mutex);
  // Seen only between turns: posted work is served first, and a request made before
  // CFRunLoopRunInMode starts is erased by it.
  loop->stopRequested = true;
  wakeLocked(*loop, lock);
}

void CFRunLoopRunInMode(const char*, double seconds) {
  HMRunLoop& loop = *CFRunLoopGetCurrent();
  using Clock = std::chrono::steady_clock;
  // A day at most: a larger span overflows the clock's deadline into the past.
  const double span = seconds > 0 ? std::min(seconds, 86400.0) : 0;
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(span));
  {
    std::lock_guard lock(loop.mutex);
    loop.stopRequested = false;
  }
  for (;;) {
    HMRunLoopServePosted(&loop);
    SourceList sources;  // held while served: a handler may release any of them
    {
      std::lock_guard lock(loop.mutex);
      if (loop.stopRequested) {
        loop.stopRequested = false;
        return;
      }
      sources = loop.sources;
    }
    auto now = Clock::now();
    // With seconds at 0 or below the call ends here on the first turn: posted work has been
    // served, but sources have not been polled.
    if (now >= deadline) return;
    // The conversion rounds down, so 1 is added: 0.4 ms left becomes 1 rather than 0, which would
    // spin until the deadline.
    int timeoutMs =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1);

    std::vector<pollfd> fds;
    fds.push_back({loop.wakeFd, POLLIN, 0});
    for (const auto& source : sources) fds.push_back({source->fd, POLLIN, 0});
    int ready = poll(fds.data(), fds.size(), timeoutMs);
    if (ready <= 0) continue;
    if (fds[0].revents & POLLIN) {
      uint64_t count;
      // Resets the counter to zero; left set, it would make each later poll return at once.
      [[maybe_unused]] ssize_t n = read(loop.wakeFd, &count, sizeof count);
    }
    // Entry 0 is the wake descriptor, hence the i - 1 below. Hang-ups and errors fire the handler
    // too, so that it can notice them.
    for (size_t i = 1; i < fds.size(); ++i) {
      // A handler may remove a later source; fire only those still added.
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && hasSource(loop, sources[i - 1].get())) {
        HMRunLoopSourceFire(sources[i - 1].get());
      }
    }
  }
}

void HMSetMainRunLoopDriver(HMRunLoopDriver* driver) {
  HMRunLoop& loop = mainLoop();
  SourceList sources;
  {
    std::lock_guard lock(loop.mutex);
    loop.driver = driver;
    sources = loop.sources;
  }
  if (driver) {
    // Sources added before the driver came are handed over now, outside the lock, and the wake
    // tells it of work that may have been posted earlier.
    for (const auto& source : sources) driver->addSource(source.get(), source->fd);
    driver->wake();
  }
}
