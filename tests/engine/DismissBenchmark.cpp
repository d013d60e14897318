// Prints how fast a dismiss run clears N notifications of the simulated
// Notification Center, against a one-at-a-time baseline: press the best
// target, scan until it is gone, repeat.
//
//   dismiss_benchmark [profile]      (default sonoma)
//
// Latencies: read 50 us, action 20 ms, removal 30 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/ControlResolution.h"
#include "engine/DismissRun.h"
#include "engine/TargetOrdering.h"
#include "tests/support/HmSim.h"
#include "tests/support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

json hmsim(const std::vector<std::string>& args) {
  hmtest::ProcessResult r = hmtest::RunHmsim(args, 60);
  if (r.exitCode != 0) {
    std::fprintf(stderr, "hmsim %s failed: %s\n", args.empty() ? "" : args[0].c_str(), r.err.c_str());
    std::exit(1);
  }
  return args[0] == "state" ? json::parse(r.out) : json();
}

int64_t accessibilityCalls(const json& state) {
  const json& c = state["calls"];
  return c["copyAttribute"].get<int64_t>() + c["copyActionNames"].get<int64_t>() +
         c["performAction"].get<int64_t>();
}

void startCenter(const hmtest::ScratchEnv& env, const std::string& profile, int count) {
  json notifications = json::array();
  for (int i = 0; i < count; ++i) {
    const std::string app = "App" + std::to_string(i % 20);
    notifications.push_back({{"app", app},
                             {"bundle", "org.example." + app},
                             {"title", "Message " + std::to_string(i)},
                             {"body", "Body of message " + std::to_string(i)}});
  }
  json scenario = {{"profile", profile},
                   {"overflowLimit", 1000},
                   {"latency", {{"read", 0.00005}, {"action", 0.02}, {"removal", 0.03}}},
                   {"notifications", notifications}};
  const std::string path = env.path("bench-" + std::to_string(count) + ".json");
  hmtest::WriteFile(path, scenario.dump());
  hmsim({"stop"});
  hmsim({"start", path});
}

struct Figures {
  double seconds = 0;
  int64_t dismissed = 0;
  int64_t calls = 0;
  int64_t left = 0;
};

Figures batchedRun(const hmtest::ScratchEnv& env, const std::string& profile, int count) {
  startCenter(env, profile, count);
  const json before = hmsim({"state"});
  const auto start = Clock::now();
  const HMDismissResult result = HMDismissNotificationsNow();
  Figures f;
  f.seconds = since(start);
  const json after = hmsim({"state"});
  f.dismissed = result.dismissed;
  f.calls = accessibilityCalls(after) - accessibilityCalls(before);
  f.left = after["notifications"]["remaining"].get<int64_t>();
  return f;
}

Figures sequentialRun(const hmtest::ScratchEnv& env, const std::string& profile, int count) {
  startCenter(env, profile, count);
  const json before = hmsim({"state"});
  const auto start = Clock::now();
  Figures f;
  auto nc = HMNotificationCenterApplication();
  if (!nc) return f;
  HMElementRef root = HMElementRef::adopt(AXUIElementCreateApplication(nc->processIdentifier()));
  HMTargetList current = HMSortedTargets(HMCurrentTargets(root.get()));
  while (!current.empty()) {
    const HMDismissTarget pressedTarget = current.front();
    const HMDismissTarget control = HMResolvedTarget(pressedTarget);
    if (const AXError code = AXUIElementPerformAction(control.element(), control.action()); code != kAXErrorSuccess) {
      std::fprintf(stderr, "baseline: press failed with %d\n", code);
      break;
    }
    const auto pressed = Clock::now();
    HMTargetList next;
    // Gone means the pressed element left the list: close buttons of
    // different notifications can look exactly alike.
    auto present = [](const HMTargetList& list, AXUIElementRef element) {
      return std::any_of(list.begin(), list.end(), [&](const HMDismissTarget& t) {
        return CFEqual(reinterpret_cast<CFTypeRef>(t.element()), reinterpret_cast<CFTypeRef>(element));
      });
    };
    do {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      next = HMSortedTargets(HMCurrentTargets(root.get()));
    } while (present(next, pressedTarget.element()) && since(pressed) < 2.0);
    if (present(next, pressedTarget.element())) {
      std::fprintf(stderr, "baseline: nothing went away within 2 s (%zu targets)\n", next.size());
      break;
    }
    for (const HMDismissTarget& t : current) f.dismissed += present(next, t.element()) ? 0 : 1;
    current = std::move(next);
  }
  f.seconds = since(start);
  const json after = hmsim({"state"});
  f.calls = accessibilityCalls(after) - accessibilityCalls(before);
  f.left = after["notifications"]["remaining"].get<int64_t>();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string profile = argc > 1 ? argv[1] : "sonoma";
  hmtest::ScratchEnv env;
  hmsim({"trust", "grant", std::filesystem::canonical("/proc/self/exe").string()});

  std::printf("profile=%s latency: read 50us, action 20ms, removal 30ms\n", profile.c_str());
  std::printf("%6s | %10s %9s %10s %5s | %13s %9s %10s %5s | %7s\n", "N", "batched s", "dismissed",
              "calls/dism", "left", "sequential s", "dismissed", "calls/dism", "left", "ratio");
  for (int count : {10, 50, 200}) {
    const Figures batched = batchedRun(env, profile, count);
    const Figures sequential = sequentialRun(env, profile, count);
    auto perDismissed = [](const Figures& f) {
      return f.dismissed > 0 ? static_cast<double>(f.calls) / static_cast<double>(f.dismissed) : 0.0;
    };
    std::printf("%6d | %10.3f %9ld %10.1f %5ld | %13.3f %9ld %10.1f %5ld | %7.3f\n", count, batched.seconds,
                static_cast<long>(batched.dismissed), perDismissed(batched), static_cast<long>(batched.left),
                sequential.seconds, static_cast<long>(sequential.dismissed), perDismissed(sequential),
                static_cast<long>(sequential.left), batched.seconds / sequential.seconds);
    std::fflush(stdout);
  }
  hmsim({"stop"});
  return 0;
}
