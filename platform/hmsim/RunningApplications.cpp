/*
 * Keeps the registry as one JSON file for each application under apps/. Registering writes a
 * hidden temporary and renames it into place; listing reads the files back in name order and drops
 * those whose process has ended; the launch watch hears the rename through inotify and hands the
 * new record to its callback. Listing and watching share the same name test and record reader, so
 * a foreign or unfinished file is passed over alike by both. The registration object owns its file
 * and removes it when destroyed.
 */
#include "platform/RunningApplications.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <type_traits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/BoundedFile.h"
#include "platform/hmsim/Registry.h"
#include "platform/hmsim/SimRoot.h"

namespace {

constexpr size_t kRecordSizeLimit = 65536;

std::string appsDirectory() { return HMSimPath("apps"); }

// A field of a record when it has the wanted type; a record written by
// someone else may hold anything, and nothing here may throw.
template <typename T>
std::optional<T> field(const nlohmann::json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end()) return std::nullopt;
  if constexpr (std::is_same_v<T, std::string>) {
    if (it->is_string()) return it->get<std::string>();
  } else if constexpr (std::is_unsigned_v<T>) {
    // The parser marks only non-negative integers as unsigned, so a startTime of -5 or 1.5 gives
    // nullopt instead of a converted value.
    if (it->is_number_unsigned()) return it->get<T>();
  } else {
    // The range is tested on the 64-bit value before narrowing: a pid of 4294967297 would
    // otherwise become 1 and name another process.
    if (it->is_number_integer() && it->get<int64_t>() >= std::numeric_limits<T>::min() &&
        it->get<int64_t>() <= std::numeric_limits<T>::max()) {
      return static_cast<T>(it->get<int64_t>());
    }
  }
  return std::nullopt;
}

// Only a positive pid is required. A missing name becomes empty, a missing startTime 0, and a
// missing or null bundle identifier stays nullopt.
std::optional<HMRunningApplication> readRecord(const std::string& path) {
  std::optional<std::string> bytes = HMReadBoundedFile(path, kRecordSizeLimit);
  if (!bytes) return std::nullopt;
  // The false turns exceptions off: bad text gives a discarded value, which fails the object test
  // below.
  auto json = nlohmann::json::parse(*bytes, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  pid_t pid = field<pid_t>(json, "pid").value_or(0);
  uint64_t startTime = field<uint64_t>(json, "startTime").value_or(0);
  std::optional<std::string> bundle = field<std::string>(json, "bundleIdentifier");
  std::string name = field<std::string>(json, "localizedName").value_or("");
  if (pid <= 0) return std::nullopt;
  return HMRunningApplication(pid, std::move(bundle), std::move(name), startTime);
}

// A leading dot marks a temporary of HMRegisterRunningApplication, which also ends in ".app" and
// may still be half written.
bool isRecordName(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0 && name[0] != '.';
}

}  // namespace

std::vector<HMRunningApplication> HMSimRegisteredApplications() {
  std::vector<HMRunningApplication> result;
  std::string dir = appsDirectory();
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d)) {
      if (isRecordName(entry->d_name)) names.emplace_back(entry->d_name);
    }
    closedir(d);
  }
  // Names begin with a fixed-width registration time: sorted is registration order.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    std::string path = dir + "/" + name;
    auto record = readRecord(path);
    // An unreadable record is skipped but left on disk; only a record whose process has ended is
    // deleted.
    if (!record) continue;
    if (record->isTerminated()) {
      // A record outlives a process that was killed; it never stands for a
      // later process with the same pid.
      unlink(path.c_str());
      continue;
    }
    result.push_back(std::move(*record));
  }
  return result;
}

// The record lasts as long as this object, so the caller must keep the pointer for as long as the
// application is to be listed.
HMApplicationRegistration::~HMApplicationRegistration() { unlink(path_.c_str()); }

std::unique_ptr<HMApplicationRegistration> HMRegisterRunningApplication(
    std::optional<std::string> bundleIdentifier, std::string localizedName, pid_t pid) {
  if (pid == 0) pid = getpid();
  // The start time is stored beside the pid to tell this process from a later one with the same
  // pid; without it nothing is registered.
  auto startTime = HMProcessStartTime(pid);
  if (!startTime) return nullptr;
  nlohmann::json record = {
      {"pid", pid},
      {"bundleIdentifier", bundleIdentifier ? nlohmann::json(*bundleIdentifier) : nlohmann::json()},
      {"localizedName", localizedName},
      {"startTime", *startTime},
  };
  auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  char name[64];
  // Zero padding keeps text order equal to time order: unpadded, 999 would sort after 1000. The
  // pid separates two processes that register at the same instant.
  std::snprintf(name, sizeof name, "%020lld-%d.app", static_cast<long long>(now), pid);
  if (!HMMakeSimDirectory("apps")) return nullptr;
  std::string dir = appsDirectory();
  std::string path = dir + "/" + name;
  std::string temp = dir + "/." + name;
  {
    std::ofstream out(temp, std::ios::trunc);
    out << record.dump() << "\n";
    // The stream buffers, so a full disk may show only at this flush, while the record is still
    // hidden.
    if (!out.flush()) {
      unlink(temp.c_str());
      return nullptr;
    }
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return nullptr;
  }
  return std::unique_ptr<HMApplicationRegistration>(new HMApplicationRegistration(path));
}

HMApplicationLaunchWatch::HMApplicationLaunchWatch(std::function<void(const HMRunningApplication&)> onLaunch)
    : onLaunch_(std::move(onLaunch)) {
  // Non-blocking lets drain() read until nothing is left and then return; a blocking read would
  // hold up the run loop.
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;
  // Records appear by rename, so a finished record is one event.
  if (!HMMakeSimDirectory("apps") || inotify_add_watch(fd_, appsDirectory().c_str(), IN_MOVED_TO) < 0) {
    close(fd_);
    fd_ = -1;
    return;
  }
  // The callback captures this, so the source must be gone before the object is; the destructor
  // sees to that and closes the descriptor last.
  source_ = HMRunLoopSourceCreate(fd_, [this] { drain(); });
}

HMApplicationLaunchWatch::~HMApplicationLaunchWatch() {
  if (source_) {
    CFRunLoopRemoveSource(CFRunLoopGetMain(), source_.get(), kCFRunLoopDefaultMode);
    CFRunLoopRemoveSource(CFRunLoopGetCurrent(), source_.get(), kCFRunLoopDefaultMode);
  }
  if (fd_ >= 0) close(fd_);
}

void HMApplicationLaunchWatch::drain() {
  // One read can return several events, and the buffer is viewed as inotify_event, hence the
  // alignment.
  alignas(inotify_event) char buffer[4096];
  std::string dir = appsDirectory();
  for (;;) {
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) return;
    for (char* p = buffer; p < buffer + n;) {
      auto* event = reinterpret_cast<inotify_event*>(p);
      // An event is a fixed header plus len bytes of padded name. Stepping past it before the
      // tests means that continue cannot meet the same event again.
      p += sizeof(inotify_event) + event->len;
      if (event->len == 0 || !isRecordName(event->name)) continue;
      auto record = readRecord(dir + "/" + event->name);
      // The application may have ended, or its record may have been removed, between the rename
      // and this read.
      if (record && !record->isTerminated() && onLaunch_) onLaunch_(*record);
    }
  }
}
