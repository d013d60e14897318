#include "simulator/Processes.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/RunningApplications.h"
#include "platform/ax/Wire.h"
#include "simulator/Center.h"
#include "simulator/Servers.h"

namespace {

HMScenario storedSettings() {
  HMScenario settings;
  if (auto doc = HMReadJsonFile(HMSimFile("scenario.json"))) {
    std::string error;
    if (auto parsed = HMParseScenario(doc->dump(), "scenario.json", &error)) settings = *parsed;
  }
  return settings;
}

bool live(int64_t pid, uint64_t startTime) {
  if (pid <= 0) return false;
  auto now = HMProcessStartTime(static_cast<pid_t>(pid));
  return now && *now == startTime;
}

sigset_t controlSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGCHLD);
  return set;
}

pid_t spawnNotificationCenter(const std::string& self, bool restarted, const sigset_t& original) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  sigprocmask(SIG_SETMASK, &original, nullptr);
  const char* argv[] = {"hmsim", "__nc", restarted ? "--restarted" : nullptr, nullptr};
  execv(self.c_str(), const_cast<char* const*>(argv));
  _exit(127);
}

bool waitForExit(pid_t pid, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t done = waitpid(pid, nullptr, WNOHANG);
    if (done == pid || (done < 0 && errno == ECHILD)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

int HMRunSupervisor(const std::string& self) {
  HMSimCounters* counters = HMMapCounters(false);
  if (!counters) return 1;
  sigset_t signals = controlSignals(), original;
  sigprocmask(SIG_BLOCK, &signals, &original);
  auto started = HMProcessStartTime(getpid());
  HMWriteJsonFile(HMSimFile("supervisor.json"),
                  {{"pid", static_cast<int64_t>(getpid())}, {"startTime", started.value_or(0)}});
  double restartDelay = storedSettings().restartDelay;
  pid_t nc = spawnNotificationCenter(self, false, original);
  for (;;) {
    siginfo_t info{};
    if (sigwaitinfo(&signals, &info) < 0) continue;
    if (info.si_signo == SIGCHLD) {
      int status = 0;
      pid_t done = waitpid(nc, &status, WNOHANG);
      if (done != nc) continue;
      if (counters->ncPid.load() == nc) counters->ncPid.store(0);
      // As launchd does, a little later; a stop request meanwhile wins.
      sigset_t stopOnly;
      sigemptyset(&stopOnly);
      sigaddset(&stopOnly, SIGTERM);
      sigaddset(&stopOnly, SIGINT);
      sigaddset(&stopOnly, SIGHUP);
      timespec delay{static_cast<time_t>(restartDelay),
                     static_cast<long>((restartDelay - static_cast<time_t>(restartDelay)) * 1e9)};
      if (sigtimedwait(&stopOnly, &info, &delay) > 0) break;
      counters->restarts.fetch_add(1);
      nc = spawnNotificationCenter(self, true, original);
      continue;
    }
    break;
  }
  kill(nc, SIGTERM);
  if (!waitForExit(nc, 3)) {
    kill(nc, SIGKILL);
    waitForExit(nc, 2);
  }
  if (counters->ncPid.load() == nc) counters->ncPid.store(0);
  unlink(HMSimFile("supervisor.json").c_str());
  return 0;
}

int HMRunNotificationCenter(bool restarted) {
  sigset_t signals = controlSignals();
  sigprocmask(SIG_BLOCK, &signals, nullptr);  // inherited by every thread below
  std::signal(SIGPIPE, SIG_IGN);
  HMSimCounters* counters = HMMapCounters(false);
  if (!counters) return 1;
  HMRemoveStaleAXSockets();
  auto* center = new HMCenter(storedSettings(), counters, restarted);  // lives until _exit
  center->start();
  int ax = HMListenAXSocket();
  int control = HMListenControlSocket();
  if (ax < 0 || control < 0) return 1;
  auto registration = HMRegisterRunningApplication(std::string("com.apple.notificationcenterui"),
                                                   "Notification Center");
  counters->ncStartTime.store(HMProcessStartTime(getpid()).value_or(0));
  counters->ncPid.store(getpid());
  std::thread([ax, center, counters] { HMServeAX(ax, *center, counters); }).detach();
  std::thread([control, center] { HMServeControl(control, *center); }).detach();
  std::thread([center] {
    for (;;) {
      center->tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }).detach();
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGHUP);
  int signal = 0;
  sigwait(&stop, &signal);
  if (counters->ncPid.load() == getpid()) counters->ncPid.store(0);
  unlink(HMAXSocketPath(getpid()).c_str());
  if (auto path = HMControlSocketPath(); true) unlink(path.c_str());
  registration.reset();
  _exit(0);
}

int HMRunningSupervisor() {
  auto doc = HMReadJsonFile(HMSimFile("supervisor.json"));
  if (!doc || !doc->is_object()) return 0;
  int64_t pid = doc->value("pid", int64_t{0});
  return live(pid, doc->value("startTime", uint64_t{0})) ? static_cast<int>(pid) : 0;
}

int HMRunningNotificationCenter() {
  HMSimCounters* counters = HMMapCounters(false);
  if (!counters) return 0;
  int64_t pid = counters->ncPid.load();
  return live(pid, counters->ncStartTime.load()) ? static_cast<int>(pid) : 0;
}
