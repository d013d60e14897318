// Round trip and throughput of attribute reads against a scratch hmsim:
// median of one read, reads per second with 1 and 4 client threads.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "ax/AXHelpers.h"
#include "platform/hmsim/Trust.h"
#include "tests/support/HmSim.h"
#include "tests/support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Lets the threads read the same element in a loop for the given time and counts only the
// successful reads. The main thread just sleeps, so it adds no load of its own.
double readsPerSecond(AXUIElementRef element, int threads, double seconds) {
  std::atomic<long> reads{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      while (!stop) {
        CFTypeRef value = nullptr;
        if (AXUIElementCopyAttributeValue(element, "AXRole", &value) == kAXErrorSuccess) ++reads;
        if (value) CFRelease(value);
      }
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  // Joining comes before the count is used: each thread may still finish the read it was in when
  // stop was set, and the lambdas refer to locals of this function.
  for (auto& t : pool) t.join();
  return reads / seconds;
}

}  // namespace

int main() {
  hmtest::ScratchEnv env;
  hmtest::HmSim sim;
  // This process needs trust for its reads to succeed, and the grant is in place before the first
  // of them.
  sim.trustGrant(HMExecutablePathOfProcess(getpid()));
  pid_t nc = sim.start(R"({"profile":"sonoma","notifications":[{"app":"Mail","title":"A","count":10}]})");
  if (nc <= 0) {
    std::fprintf(stderr, "hmsim did not start: %s\n", sim.lastError().c_str());
    return 1;
  }
  HMElementRef app = HMElementRef::adopt(AXUIElementCreateApplication(nc));
  HMTypeRef windows = HMCopyAttribute(app.get(), "AXWindows");
  auto list = reinterpret_cast<CFArrayRef>(windows.get());
  if (!windows || CFArrayGetCount(list) == 0) return 1;
  // Borrowed from the array, so windows must stay alive for as long as window is used.
  auto window = reinterpret_cast<AXUIElementRef>(CFArrayGetValueAtIndex(list, 0));

  std::vector<double> samples;
  for (int i = 0; i < 5000; ++i) {
    auto start = Clock::now();
    CFTypeRef value = nullptr;
    AXUIElementCopyAttributeValue(window, "AXRole", &value);
    // The sample is taken before the release, so only the read itself is timed.
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (value) CFRelease(value);
  }
  std::sort(samples.begin(), samples.end());
  // With 5000 sorted samples the median is index 2500 and p99 is index 4950.
  std::printf("attribute read round trip: median %.1f us, p99 %.1f us\n", samples[samples.size() / 2],
              samples[samples.size() * 99 / 100]);
  for (int threads : {1, 4})
    std::printf("reads per second with %d client thread%s: %.0f\n", threads, threads == 1 ? "" : "s",
                readsPerSecond(window, threads, 2.0));
  return 0;
}
