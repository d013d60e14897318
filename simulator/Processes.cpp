/*
 * Runs the simulator's two long-lived processes: a supervisor that forks and execs Notification
 * Center and starts it again after an exit, and Notification Center itself, which serves its
 * sockets from detached threads. They share a mapped block of counters, where the child publishes
 * its start time and pid and from which either side clears that pid. Both block the same signals
 * and read them from a signalfd, so stop requests arrive in their main loops in order with other
 * work. Lookups pair a pid with a process start time.
 */
#include "simulator/Processes.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include <poll.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/NotificationCenterStrings.h"
#include "platform/RunningApplications.h"
#include "platform/hmsim/Wire.h"
#include "simulator/Center.h"
#include "simulator/Servers.h"

namespace {

// When no document is read, or it does not parse, the defaults stand and the error text is
// dropped, so neither process refuses to start over a bad scenario.
HMScenario storedSettings() {
  HMScenario settings;
  if (auto doc = HMReadJsonFile(HMSimFile("scenario.json"))) {
    std::string error;
    if (auto parsed = HMParseScenario(doc->dump(), "scenario.json", &error)) settings = *parsed;
  }
  return settings;
}

// The start time tells a process from a later one that was given the same pid. A pid of zero or
// less, or one whose start time cannot be read, counts as not running.
bool live(int64_t pid, uint64_t startTime) {
  if (pid <= 0) return false;
  auto now = HMProcessStartTime(static_cast<pid_t>(pid));
  return now && *now == startTime;
}

// SIGCHLD belongs here because the supervisor looks at its child only when that signal arrives;
// its one-second time-out checks nothing but the root.
sigset_t controlSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGCHLD);
  return set;
}

// The child puts back the mask saved before blocking, because a signal mask survives execv.
// _exit(127) is reached only when execv fails, and skips the exit handlers copied from the parent.
pid_t spawnNotificationCenter(const std::string& self, bool restarted, const sigset_t& original) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  sigprocmask(SIG_SETMASK, &original, nullptr);
  const char* argv[] = {"hmsim", "__nc", restarted ? "--restarted" : nullptr, nullptr};
  execv(self.c_str(), const_cast<char* const*>(argv));
  _exit(127);
}

// Polls every 10 ms so that the wait stays bounded. ECHILD also counts as gone, since the
// supervisor's main loop may have reaped the child already.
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
  // Blocked before the first fork, so the exit of a child that dies at once stays pending until
  // the descriptor is read.
  sigprocmask(SIG_BLOCK, &signals, &original);
  auto started = HMProcessStartTime(getpid());
  const std::string recordPath = HMSimFile("supervisor.json");
  // Without its record nobody could find the system to stop it.
  if (!HMWriteJsonFile(recordPath,
                       {{"pid", static_cast<int64_t>(getpid())}, {"startTime", started.value_or(0)}})) {
    std::fprintf(stderr, "hmsim: cannot write %s\n", recordPath.c_str());
    return 1;
  }
  // Read once, so a later change of the delay does not reach this supervisor, while each new
  // Notification Center reads its settings afresh.
  double restartDelay = storedSettings().restartDelay;
  std::string simDirectory = HMSimDirectory();
  // A descriptor rather than sigwait: sanitizer runtimes hold back signals
  // that a thread waits for in sigwait until its time-out.
  int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
  if (signalFd < 0) return 1;
  // Gives the signal number, or 0 for a time-out, an interrupted poll or a short read. 0.25
  // seconds becomes 250 ms; less than a millisecond becomes 0 and does not wait.
  auto nextSignal = [&](double seconds) {
    pollfd ready{signalFd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(seconds * 1000)) <= 0) return 0;
    signalfd_siginfo info{};
    if (read(signalFd, &info, sizeof info) != sizeof info) return 0;
    return static_cast<int>(info.ssi_signo);
  };
  auto rootGone = [&] {
    struct stat status {};
    return stat(simDirectory.c_str(), &status) != 0;
  };
  pid_t nc = spawnNotificationCenter(self, false, original);
  bool stopping = false;
  while (!stopping) {
    int signal = nextSignal(1.0);
    if (signal == 0) {
      // A root that was removed (a test's scratch directory) ends the system.
      stopping = rootGone();
      continue;
    }
    if (signal != SIGCHLD) break;
    int status = 0;
    // SIGCHLD also comes when a child is merely stopped or continued; only a reaped exit leads on
    // to a restart.
    if (waitpid(nc, &status, WNOHANG) != nc) continue;
    // Covers a child that crashed before it could clear its own pid. The comparison leaves any
    // other pid alone.
    if (counters->ncPid.load() == nc) counters->ncPid.store(0);
    if (rootGone()) break;
    // As launchd does, a little later; a stop request meanwhile wins.
    auto due = std::chrono::steady_clock::now() + std::chrono::duration<double>(restartDelay);
    // The time left is worked out anew on each pass, so a stray SIGCHLD does not start the delay
    // over.
    for (;;) {
      double left = std::chrono::duration<double>(due - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      int next = nextSignal(left);
      if (next != 0 && next != SIGCHLD) {
        stopping = true;
        break;
      }
    }
    if (stopping) break;
    counters->restarts.fetch_add(1);
    nc = spawnNotificationCenter(self, true, original);
  }
  kill(nc, SIGTERM);
  if (!waitForExit(nc, 3)) {
    kill(nc, SIGKILL);
    waitForExit(nc, 2);
  }
  if (counters->ncPid.load() == nc) counters->ncPid.store(0);
  // Removed only after the wait for the child, so HMRunningSupervisor still finds this process
  // while it is stopping.
  unlink(recordPath.c_str());
  _exit(0);
}

// The pid is published only once both sockets listen, so whoever finds it in the counters can
// connect. The main thread then just waits for signals.
int HMRunNotificationCenter(bool restarted) {
  sigset_t signals = controlSignals();
  sigprocmask(SIG_BLOCK, &signals, nullptr);  // inherited by every thread below
  // A client that hangs up early then causes a write error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  HMSimCounters* counters = HMMapCounters(false);
  if (!counters) return 1;
  HMRemoveStaleAXSockets();
  auto* center = new HMCenter(storedSettings(), counters, restarted);  // lives until _exit
  center->start();
  int ax = HMListenAXSocket();
  int control = HMListenControlSocket();
  if (ax < 0 || control < 0) return 1;
  auto registration =
      HMRegisterRunningApplication(std::string(kHMNotificationCenterBundleIdentifier), "Notification Center");
  // Stored before the pid, because HMRunningNotificationCenter reads the pid first and then checks
  // it against this start time.
  counters->ncStartTime.store(HMProcessStartTime(getpid()).value_or(0));
  counters->ncPid.store(getpid());
  // The servers and the clock run until _exit; they hold a reference to the
  // center, which is never destroyed.
  std::thread([ax, center, counters] { HMServeAX(ax, *center, counters); }).detach();
  std::thread([control, center] { HMServeControl(control, *center); }).detach();
  // Kept for comparison: a process whose parent dies gets another parent, so a changed getppid
  // means the supervisor is gone.
  pid_t supervisor = getppid();
  std::string simDirectory = HMSimDirectory();
  const std::string axSocket = HMAXSocketPath(getpid());
  const std::string controlSocket = HMControlSocketPath();
  // The clock, detached like the servers.
  std::thread([center, supervisor, simDirectory, axSocket] {
    for (;;) {
      // Without its supervisor or its root nobody would ever stop it.
      struct stat root {};
      if (getppid() != supervisor || stat(simDirectory.c_str(), &root) != 0) {
        unlink(axSocket.c_str());
        _exit(0);
      }
      center->tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }).detach();
  int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
  // A hung Notification Center lets SIGTERM pass; its supervisor's stop still ends it.
  const bool ignoreSigterm = center->settings().ignoreSigterm;
  for (;;) {
    signalfd_siginfo info{};
    if (signalFd < 0 || read(signalFd, &info, sizeof info) != sizeof info) {
      if (signalFd >= 0 && errno == EINTR) continue;
      pause();
    }
    if (info.ssi_signo == SIGCHLD) continue;
    // ssi_pid is the sender. SIGINT and SIGHUP still end the process whoever sends them.
    if (info.ssi_signo == SIGTERM && ignoreSigterm && static_cast<pid_t>(info.ssi_pid) != supervisor)
      continue;
    break;
  }
  // _exit runs no destructors, so state is written and the sockets and registration are removed by
  // hand.
  center->flush();
  if (counters->ncPid.load() == getpid()) counters->ncPid.store(0);
  unlink(axSocket.c_str());
  unlink(controlSocket.c_str());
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
