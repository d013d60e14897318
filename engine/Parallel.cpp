#include "engine/Parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

void HMParallelFor(size_t count, size_t maxThreads, const std::function<void(size_t)>& work) {
  const size_t threads = std::min(count, std::max<size_t>(maxThreads, 1));
  if (threads <= 1) {
    for (size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::atomic<size_t> next{0};
  auto drain = [&] {
    for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) work(i);
  };
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  for (size_t t = 1; t < threads; ++t) {
    // A thread that cannot be made only leaves more work for the others.
    try {
      helpers.emplace_back(drain);
    } catch (...) {
      break;
    }
  }
  drain();
  for (auto& helper : helpers) helper.join();
}
