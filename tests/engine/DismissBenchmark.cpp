// Prints how close a whole `hollowmere --dismiss-now` process comes to the
// physical floor of clearing N notifications from the simulated Notification
// Center, and how much faster it is than a fair one-at-a-time client (press
// the best target, rescan until it is gone, repeat; the same drain rule).
//
//   dismiss_benchmark [--quick] [--samples K] [--baseline-samples K] [--no-baseline]
//                     [--profile NAME]... [--count N]... [--build DIR]
//
// --build takes hollowmere's bundle and hmsim from another build directory
// (a copy of an older build, to compare against).
//
// Latencies: read 50 us, action 20 ms, removal 30 ms; nothing is hidden
// (overflowLimit 1000), so with 7 apps at N = 200 the drain runs for nothing.
// Floor = ceil(N/4) * action + removal + one verifying scan (20 ms): four
// presses at a time, the last removal, and seeing it. The group floor is the
// same over P, the presses needed where one control clears a whole group
// (sequoia's per-app buttons: one per app; elsewhere one per notification).
//
// Per cell: wall time of the process (median and minimum of the samples),
// the ratio of each to the floor, accessibility round trips per notification
// and per visited element (hmsim's call counters over the scans' visit counts
// in the diagnostics log), presses per notification and presses that did
// nothing (hmsim's journal), the time from the first read to the first press
// (hmsim's clock, median), the time from the run's preflight to the end of
// its first scan (the diagnostics log's lines, median), the process's peak
// resident memory, and the
// one-at-a-time client's wall time over the median.
//
// Figures are meant from an optimised build (the dev or release preset).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/ControlResolution.h"
#include "engine/DismissRun.h"
#include "engine/NotificationCenterApplication.h"
#include "engine/OverflowDrain.h"
#include "engine/TargetOrdering.h"
#include "tests/support/HmSim.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr double kRead = 0.00005;
constexpr double kAction = 0.02;
constexpr double kRemoval = 0.03;
constexpr double kScan = 0.02;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string& buildDir() {
  static std::string dir = hmtest::BuildDir();
  return dir;
}
std::string hmsimExecutable() { return buildDir() + "/simulator/hmsim"; }
std::string jobExecutable() { return buildDir() + "/Hollowmere.app/Contents/MacOS/hollowmere"; }

json hmsim(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {hmsimExecutable()};
  argv.insert(argv.end(), args.begin(), args.end());
  hmtest::ProcessResult r = hmtest::RunProcess(argv, 60);
  if (r.exitCode != 0) {
    std::fprintf(stderr, "hmsim %s failed: %s\n", args.empty() ? "" : args[0].c_str(), r.err.c_str());
    std::exit(1);
  }
  return args[0] == "state" ? json::parse(r.out) : json();
}

// Every round trip the server counted, whatever kinds it tells apart.
int64_t accessibilityCalls(const json& state) {
  int64_t total = 0;
  for (const auto& [name, count] : state["calls"].items())
    if (count.is_number_integer()) total += count.get<int64_t>();
  return total;
}

struct Cell {
  std::string profile;
  int count;
  int apps;
};

void startCenter(const hmtest::ScratchEnv& env, const Cell& cell) {
  json notifications = json::array();
  for (int i = 0; i < cell.count; ++i) {
    const std::string app = "App" + std::to_string(i % cell.apps);
    notifications.push_back({{"app", app},
                             {"bundle", "org.example." + app},
                             {"title", "Message " + std::to_string(i)},
                             {"body", "Body of message " + std::to_string(i)}});
  }
  json scenario = {{"profile", cell.profile},
                   {"overflowLimit", 1000},
                   {"latency", {{"read", kRead}, {"action", kAction}, {"removal", kRemoval}}},
                   {"notifications", notifications}};
  const std::string path = env.path("bench.json");
  hmtest::WriteFile(path, scenario.dump());
  hmsim({"stop"});
  hmsim({"start", path});
}

double floorSeconds(int count) { return std::ceil(count / 4.0) * kAction + kRemoval + kScan; }

// Presses needed when every group control clears its group in one press.
int groupPresses(const Cell& cell) { return cell.profile == "sequoia" ? std::min(cell.count, cell.apps) : cell.count; }

struct Sample {
  double seconds = 0;
  long peakKb = 0;
  int64_t calls = 0;
  int64_t visited = 0;
  int64_t left = 0;
  int64_t presses = 0;
  int64_t noops = 0;
  double firstPressMs = NAN;
  double firstScanMs = NAN;
  std::string outcome;
};

std::string diagnosticsLog(const hmtest::ScratchEnv& env) {
  for (const auto& entry :
       fs::recursive_directory_iterator(env.home(), fs::directory_options::skip_permission_denied))
    if (entry.path().filename() == "hollowmere_detailed_diagnostics.log") return entry.path().string();
  return {};
}

// Seconds since 1970 of a log line's time stamp ("2027-01-04 11:22:55.906 +0000 ..."); NAN without one.
double lineSeconds(const std::string& line) {
  std::tm tm{};
  const char* rest = strptime(line.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
  int milliseconds = 0;
  char sign = '+';
  int offset = 0;
  if (!rest || std::sscanf(rest, ".%3d %c%4d", &milliseconds, &sign, &offset) != 3) return NAN;
  const int offsetSeconds = (offset / 100 * 3600 + offset % 100 * 60) * (sign == '-' ? -1 : 1);
  return static_cast<double>(timegm(&tm) - offsetSeconds) + milliseconds / 1000.0;
}

// Milliseconds from the preflight line to the first scan's first "scan root" line.
double firstScanMs(const std::string& path) {
  double start = NAN;
  for (const std::string& line : hmtest::SplitLines(hmtest::ReadFile(path))) {
    if (std::isnan(start) && line.find(" dismiss preflight ") != std::string::npos) start = lineSeconds(line);
    if (line.find(" scan root=") != std::string::npos) return (lineSeconds(line) - start) * 1000.0;
  }
  return NAN;
}

int64_t visitedInLog(const std::string& path) {
  static const std::regex kScanLine(R"(scan root=\S+ visited=(\d+))");
  int64_t visited = 0;
  for (const std::string& line : hmtest::SplitLines(hmtest::ReadFile(path))) {
    std::smatch m;
    if (std::regex_search(line, m, kScanLine)) visited += std::stoll(m[1]);
  }
  return visited;
}

// Runs the job as its own process and reads its wall time and peak memory.
Sample jobRun(const hmtest::ScratchEnv& env, const Cell& cell) {
  startCenter(env, cell);
  if (std::string log = diagnosticsLog(env); !log.empty()) fs::remove(log);
  const json before = hmsim({"state"});
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) std::exit(1);
  const std::string executable = jobExecutable();
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    execl(executable.c_str(), executable.c_str(), "--dismiss-now", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Sample s;
  s.seconds = since(start);
  char buffer[256];
  ssize_t n = read(out[0], buffer, sizeof buffer - 1);
  close(out[0]);
  s.outcome = std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  while (!s.outcome.empty() && (s.outcome.back() == '\n' || s.outcome.back() == '\r')) s.outcome.pop_back();
  s.peakKb = usage.ru_maxrss;
  const json after = hmsim({"state"});
  s.calls = accessibilityCalls(after) - accessibilityCalls(before);
  s.left = after["notifications"]["remaining"].get<int64_t>();
  s.presses = after["calls"]["performAction"].get<int64_t>() - before["calls"]["performAction"].get<int64_t>();
  s.noops = after["journal"]["noops"].get<int64_t>() - before["journal"]["noops"].get<int64_t>();
  if (after.contains("timing")) {
    const double firstRead = after["timing"]["firstRead"].get<double>();
    const double firstPress = after["timing"]["firstPress"].get<double>();
    if (firstRead > 0 && firstPress > 0) s.firstPressMs = (firstPress - firstRead) * 1000.0;
  }
  if (std::string log = diagnosticsLog(env); !log.empty()) {
    s.visited = visitedInLog(log);
    s.firstScanMs = firstScanMs(log);
  }
  return s;
}

bool present(const HMTargetList& list, AXUIElementRef element) {
  return std::any_of(list.begin(), list.end(), [&](const HMDismissTarget& t) {
    return CFEqual(reinterpret_cast<CFTypeRef>(t.element()), reinterpret_cast<CFTypeRef>(element));
  });
}

// Press one, rescan until it is gone; returns false when a press failed or
// nothing went away.
bool clearOneByOne(AXUIElementRef root) {
  HMTargetList current = HMSortedTargets(HMCurrentTargets(root));
  while (!current.empty()) {
    const HMDismissTarget pressedTarget = current.front();
    const HMDismissTarget control = HMResolvedTarget(pressedTarget);
    if (AXUIElementPerformAction(control.element(), control.action()) != kAXErrorSuccess) return false;
    const auto pressed = Clock::now();
    HMTargetList next;
    // Gone means the pressed element left the list: close buttons of
    // different notifications can look exactly alike.
    do {
      next = HMSortedTargets(HMCurrentTargets(root));
    } while (present(next, pressedTarget.element()) && since(pressed) < 2.0);
    if (present(next, pressedTarget.element())) return false;
    current = std::move(next);
  }
  return true;
}

// The one-at-a-time client, in this process, with the job's drain rule.
double baselineRun(const hmtest::ScratchEnv& env, const Cell& cell) {
  startCenter(env, cell);
  const auto start = Clock::now();
  auto nc = HMNotificationCenterApplication();
  if (!nc) return NAN;
  HMElementRef root = HMElementRef::adopt(AXUIElementCreateApplication(nc->processIdentifier()));
  const int64_t most = HMMaxNotificationsPerApp(HMScanNotificationCenter(root.get()));
  if (!clearOneByOne(root.get())) return NAN;
  if (most >= kHMDrainThreshold) {
    const pid_t newPid = HMRestartNotificationCenter(nc->processIdentifier(), nc);
    if (newPid < 1) return NAN;
    root = HMElementRef::adopt(AXUIElementCreateApplication(newPid));
    if (HMWaitForRepresentedAlerts(root.get()) > 0 && !clearOneByOne(root.get())) return NAN;
  }
  return since(start);
}

template <typename T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Options {
  bool quick = false;
  int samples = 5;
  int baselineSamples = 1;
  std::vector<std::string> profiles;
  std::vector<int> counts;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--quick")
      o.quick = true;
    else if (a == "--samples" && hasValue)
      o.samples = std::max(1, std::atoi(argv[++i]));
    else if (a == "--baseline-samples" && hasValue)
      o.baselineSamples = std::max(0, std::atoi(argv[++i]));
    else if (a == "--no-baseline")
      o.baselineSamples = 0;
    else if (a == "--profile" && hasValue)
      o.profiles.push_back(argv[++i]);
    else if (a == "--count" && hasValue)
      o.counts.push_back(std::atoi(argv[++i]));
    else if (a == "--build" && hasValue)
      buildDir() = argv[++i];
    else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      std::exit(2);
    }
  }
  // The quick subset: the middle size, three samples, no baseline.
  if (o.quick) {
    if (o.counts.empty()) o.counts = {50};
    o.samples = std::min(o.samples, 3);
    o.baselineSamples = 0;
  }
  if (o.profiles.empty()) o.profiles = {"catalina", "sonoma", "sequoia", "tahoe"};
  if (o.counts.empty()) o.counts = {10, 50, 200};
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  hmtest::ScratchEnv env;
  hmsim({"trust", "grant", fs::canonical(jobExecutable()).string()});
  hmsim({"trust", "grant", fs::canonical("/proc/self/exe").string()});

  std::printf("hollowmere --dismiss-now as a process; read 50us, action 20ms, removal 30ms; %d samples\n",
              options.samples);
  std::printf(
      "%-8s %4s %4s | %-16s %5s | %8s %8s %7s | %6s %6s | %4s %7s %6s | %7s %5s %8s %7s | %7s %7s | %7s | %8s "
      "%7s\n",
      "profile", "N", "apps", "outcome", "left", "median s", "min s", "floor s", "×floor", "×f min", "P",
      "groupf s", "×groupf", "press/n", "noops", "1st ms", "scan ms", "calls/n", "calls/el", "peak MB", "1-by-1 s",
      "speedup");
  for (const std::string& profile : options.profiles) {
    for (int count : options.counts) {
      for (int apps : {20, 7}) {
        const Cell cell{profile, count, apps};
        std::vector<Sample> samples;
        for (int i = 0; i < options.samples; ++i) samples.push_back(jobRun(env, cell));
        std::vector<double> walls;
        std::vector<long> peaks;
        std::vector<double> firstPresses;
        std::vector<double> firstScans;
        int64_t presses = 0;
        int64_t noops = 0;
        for (const Sample& s : samples) {
          walls.push_back(s.seconds);
          peaks.push_back(s.peakKb);
          if (std::isfinite(s.firstPressMs)) firstPresses.push_back(s.firstPressMs);
          if (std::isfinite(s.firstScanMs)) firstScans.push_back(s.firstScanMs);
          presses += s.presses;
          noops += s.noops;
        }
        const Sample& last = samples.back();
        const double med = median(walls);
        const double least = *std::min_element(walls.begin(), walls.end());
        const double floor = floorSeconds(count);
        const int needed = groupPresses(cell);
        const double groupFloor = floorSeconds(needed);
        std::vector<double> baseline;
        for (int i = 0; i < options.baselineSamples; ++i) baseline.push_back(baselineRun(env, cell));
        const double base = baseline.empty() ? NAN : median(baseline);
        std::printf(
            "%-8s %4d %4d | %-16s %5ld | %8.3f %8.3f %7.3f | %6.2f %6.2f | %4d %7.3f %6.2f | %7.2f %5ld %8.1f %7.1f | "
            "%7.1f %7.2f | %7.1f | %8.3f %7.1f\n",
            profile.c_str(), count, apps, last.outcome.c_str(), static_cast<long>(last.left), med, least,
            floor, med / floor, least / floor, needed, groupFloor, med / groupFloor,
            static_cast<double>(presses) / (static_cast<double>(count) * static_cast<double>(samples.size())),
            static_cast<long>(noops), firstPresses.empty() ? NAN : median(firstPresses),
            firstScans.empty() ? NAN : median(firstScans), static_cast<double>(last.calls) / count,
            last.visited > 0 ? static_cast<double>(last.calls) / static_cast<double>(last.visited) : 0.0,
            static_cast<double>(median(peaks)) / 1024.0, base, base / med);
        std::fflush(stdout);
      }
    }
  }
  hmsim({"stop"});
  return 0;
}
