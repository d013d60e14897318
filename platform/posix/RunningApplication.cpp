// Facts about a process from /proc and the signal to it: the
// running-application record's own, whichever backend listed it.
#include "platform/RunningApplications.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct ProcessInfo {
  char state;
  uint64_t startTime;
};

std::optional<ProcessInfo> processInfo(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  // The command name sits in parentheses and may itself hold blanks.
  auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  ProcessInfo info{};
  // After the name: field 3 is the state, field 22 the start time.
  for (int index = 3; index <= 22 && fields >> field; ++index) {
    if (index == 3) info.state = field.empty() ? '?' : field[0];
    if (index == 22) {
      info.startTime = std::strtoull(field.c_str(), nullptr, 10);
      return info;
    }
  }
  return std::nullopt;
}

bool isLive(pid_t pid, uint64_t startTime) {
  auto info = processInfo(pid);
  return info && info->startTime == startTime && info->state != 'Z' && info->state != 'X';
}

}  // namespace

HMRunningApplication::HMRunningApplication(pid_t pid, std::optional<std::string> bundleIdentifier,
                                           std::string localizedName, uint64_t startTime)
    : pid_(pid),
      bundleIdentifier_(std::move(bundleIdentifier)),
      localizedName_(std::move(localizedName)),
      startTime_(startTime) {}

bool HMRunningApplication::isTerminated() const { return !isLive(pid_, startTime_); }

std::optional<uint64_t> HMProcessStartTime(pid_t pid) {
  auto info = processInfo(pid);
  if (!info) return std::nullopt;
  return info->startTime;
}

void HMSignalProcessWhileLive(const HMRunningApplication& application, int signal) {
  pid_t pid = application.processIdentifier();
  // A pidfd pins the process: once it is verified, the signal cannot reach a
  // successor that reused the pid.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    if (!application.isTerminated()) {
      syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
    }
    close(pidfd);
    return;
  }
  if (!application.isTerminated()) kill(pid, signal);
}

