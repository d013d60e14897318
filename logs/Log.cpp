#include "logs/Log.h"

#include <cerrno>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/RunningApplications.h"
#include "logs/StatePaths.h"

namespace {

void makeParents(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  std::string dir = path.substr(0, slash);
  for (size_t pos = dir.find('/', 1);; pos = dir.find('/', pos + 1)) {
    std::string part = pos == std::string::npos ? dir : dir.substr(0, pos);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return;
    if (pos == std::string::npos) return;
  }
}

}  // namespace

std::string HMLogTimestamp() {
  static std::once_flag zoneOnce;
  std::call_once(zoneOnce, [] { tzset(); });
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // strftime's numeric fields are ASCII digits in every locale; %z is the
  // offset of the current zone as sign and four digits.
  char date[32];
  char zone[8];
  strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
  strftime(zone, sizeof zone, "%z", &local);
  return HMFormat("%@.%03d %@", date, static_cast<int>(now.tv_nsec / 1000000), zone);
}

void HMAppendLineToPath(const std::string& path, std::string_view message) {
  if (path.empty()) return;
  std::string line = HMFormat("%@ %@\n", HMLogTimestamp(), message);
  makeParents(path);
  // Never through a symbolic link, never into a file of another user, never
  // into anything but a regular file (a FIFO would block the caller): such a
  // line is lost like any other failed write.
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) return;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()) {
    // One write on an O_APPEND descriptor: the line lands whole at the end,
    // also when another thread or process appends at the same moment.
    [[maybe_unused]] ssize_t written = write(fd, line.data(), line.size());
  }
  close(fd);
}

std::string HMLaunchContextSummary() {
  pid_t pid = getpid();
  pid_t parent = getppid();
  std::string parentBundle = "none";
  std::string parentName = "none";
  if (auto app = HMRunningApplicationWithProcessIdentifier(parent)) {
    if (app->bundleIdentifier()) parentBundle = *app->bundleIdentifier();
    if (!app->localizedName().empty()) parentName = app->localizedName();
  }
  return HMFormat("pid=%d ppid=%d parentBundle=%@ parentName=%@", pid, parent, parentBundle, parentName);
}
