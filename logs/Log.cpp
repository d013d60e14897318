#include "logs/Log.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "logs/LineText.h"
#include "logs/StatePaths.h"
#include "platform/Files.h"
#include "platform/RunningApplications.h"

namespace {

// Directories the writer makes are private: they hold the logs.
void makeParents(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  HMMakeDirectories(path.substr(0, slash), 0700, 0700);
}

// A log inside the state directory is written only once that directory is
// private; a refused one is named on standard error once per process.
bool prepareParent(const std::string& path) {
  const std::string state = HMStateDirectoryPath() + "/";
  if (path.compare(0, state.size(), state) != 0) {
    makeParents(path);
    return true;
  }
  std::string why;
  if (HMEnsureStateDirectory(&why)) return true;
  static std::once_flag reported;
  std::call_once(reported, [&] { std::fprintf(stderr, "hollowmere: not logging: %s\n", why.c_str()); });
  return false;
}

// Writers of a log take its lock for the one write. A holder that never lets
// go (a stopped process) must not stop the caller: after a short while the
// line goes out without it.
bool lockBriefly(int fd) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  return false;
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
  // Outside text in the message must not start a line of its own.
  std::string line = HMFormat("%@ %@\n", HMLogTimestamp(), HMEscapedLineText(message));
  if (!prepareParent(path)) return;
  // Never through a symbolic link, never into a file of another user or one
  // hard-linked elsewhere, never into anything but a regular file (a FIFO
  // would block the caller): such a line is lost like any other failed write.
  int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() && info.st_nlink == 1) {
    // The logs hold notification texts: owner only, also when found looser;
    // a file that stays looser gets no line.
    if ((info.st_mode & 07777) != 0600 && fchmod(fd, 0600) != 0) {
      close(fd);
      return;
    }
    // A write that a full disk cut short left a line without its end: the
    // next line starts on a line of its own. The end is only judged under
    // the lock, as a write in progress would look torn too.
    if (lockBriefly(fd)) {
      struct stat now {};
      char last = '\n';
      if (fstat(fd, &now) == 0 && now.st_size > 0 && pread(fd, &last, 1, now.st_size - 1) == 1 &&
          last != '\n') {
        line.insert(line.begin(), '\n');
      }
    }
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
