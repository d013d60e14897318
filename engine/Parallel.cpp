#include "engine/Parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Enough for nested fan-outs (windows, then walk levels) to keep 16 readers
// busy; idle workers cost only their stacks.
constexpr size_t kMaxPoolThreads = 32;

// One fan-out. Shared with the helpers: one that starts after the caller has
// returned finds no item left and touches nothing else.
struct FanOut {
  size_t count = 0;
  const std::function<void(size_t)>* work = nullptr;
  std::atomic<size_t> next{0};
  std::atomic<size_t> finished{0};
  std::mutex mutex;
  std::condition_variable done;

  void drain() {
    for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      (*work)(i);
      if (finished.fetch_add(1) + 1 == count) {
        std::lock_guard lock(mutex);
        done.notify_all();
      }
    }
  }
};

class ReaderPool {
 public:
  // Queues helpers for the fan-out, starting workers while there are fewer
  // idle ones than queued helpers.
  void help(const std::shared_ptr<FanOut>& fanOut, size_t helpers) {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < helpers; ++i) queue_.push_back(fanOut);
    while (idle_ < queue_.size() && threads_ < kMaxPoolThreads) {
      try {
        // Detached: a worker waits on the pool, which lives until the process ends.
        std::thread([this] { run(); }).detach();
      } catch (...) {
        break;  // fewer helpers: the caller does the rest
      }
      ++threads_;
      ++idle_;
    }
    wake_.notify_all();
  }

  // Helpers not yet started for a fan-out whose items are all taken would
  // only wake a worker for nothing.
  void withdraw(const std::shared_ptr<FanOut>& fanOut) {
    std::lock_guard lock(mutex_);
    std::erase(queue_, fanOut);
  }

  size_t threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return !queue_.empty(); });
      std::shared_ptr<FanOut> fanOut = std::move(queue_.front());
      queue_.pop_front();
      --idle_;
      lock.unlock();
      fanOut->drain();
      fanOut.reset();
      lock.lock();
      ++idle_;
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<FanOut>> queue_;
  size_t threads_ = 0;
  size_t idle_ = 0;
};

// Lives to the end of the process; its workers wait on it until then.
ReaderPool& pool() {
  static auto* p = new ReaderPool();
  return *p;
}

}  // namespace

void HMParallelFor(size_t count, size_t maxThreads, const std::function<void(size_t)>& work) {
  const size_t threads = std::min(count, std::max<size_t>(maxThreads, 1));
  if (threads <= 1) {
    for (size_t i = 0; i < count; ++i) work(i);
    return;
  }
  auto fanOut = std::make_shared<FanOut>();
  fanOut->count = count;
  fanOut->work = &work;
  pool().help(fanOut, threads - 1);
  fanOut->drain();
  pool().withdraw(fanOut);
  std::unique_lock lock(fanOut->mutex);
  fanOut->done.wait(lock, [&] { return fanOut->finished.load() == count; });
}

size_t HMParallelPoolThreads() { return pool().threads(); }
