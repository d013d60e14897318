// Running applications, as the chosen backend lists them, and the simulated
// system's registry: one record file per application in its root, written by
// the process that registers itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "platform/RunLoop.h"

// One running application, as the workspace lists it. The start time tells a
// process apart from a later one that reuses its pid.
class HMRunningApplication {
 public:
  HMRunningApplication(pid_t pid, std::optional<std::string> bundleIdentifier, std::string localizedName,
                       uint64_t startTime);

  pid_t processIdentifier() const { return pid_; }
  // Absent for a process without a bundle.
  const std::optional<std::string>& bundleIdentifier() const { return bundleIdentifier_; }
  const std::string& localizedName() const { return localizedName_; }
  uint64_t startTime() const { return startTime_; }
  // Read live: true once this process has exited (also when its pid now
  // belongs to another process).
  bool isTerminated() const;

 private:
  pid_t pid_;
  std::optional<std::string> bundleIdentifier_;
  std::string localizedName_;
  uint64_t startTime_;
};

// Every live application the backend lists (the simulated system's: in
// registration order).
std::vector<HMRunningApplication> HMRunningApplications();
std::vector<HMRunningApplication> HMRunningApplicationsWithBundleIdentifier(
    std::string_view bundleIdentifier);
std::optional<HMRunningApplication> HMRunningApplicationWithProcessIdentifier(pid_t pid);

// Sends the signal only while the application's process is still the one that
// was listed, and only where the backend lets a signal reach it; a stale
// record sends nothing. The result is ignored by callers.
void HMSignalApplication(const HMRunningApplication& application, int signal);
// The signal alone, with no backend's rule: to the process while it is still
// the one the record names.
void HMSignalProcessWhileLive(const HMRunningApplication& application, int signal);

// The kernel's start time of a process (clock ticks since boot, field 22 of
// /proc/PID/stat); nullopt when the process does not exist.
std::optional<uint64_t> HMProcessStartTime(pid_t pid);

// Keeps this process (or pid) registered for as long as it lives.
class HMApplicationRegistration {
 public:
  ~HMApplicationRegistration();
  HMApplicationRegistration(const HMApplicationRegistration&) = delete;
  HMApplicationRegistration& operator=(const HMApplicationRegistration&) = delete;
  const std::string& recordPath() const { return path_; }

 private:
  friend std::unique_ptr<HMApplicationRegistration> HMRegisterRunningApplication(std::optional<std::string>,
                                                                                 std::string, pid_t);
  explicit HMApplicationRegistration(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// Writes the record atomically; null when it cannot be written. pid 0 means
// this process.
std::unique_ptr<HMApplicationRegistration> HMRegisterRunningApplication(
    std::optional<std::string> bundleIdentifier, std::string localizedName, pid_t pid = 0);

// Watches for launches: calls onLaunch on the serving loop's thread for every
// application registered after the watch was made. Add source() to a run loop.
class HMApplicationLaunchWatch {
 public:
  explicit HMApplicationLaunchWatch(std::function<void(const HMRunningApplication&)> onLaunch);
  ~HMApplicationLaunchWatch();
  HMApplicationLaunchWatch(const HMApplicationLaunchWatch&) = delete;
  HMApplicationLaunchWatch& operator=(const HMApplicationLaunchWatch&) = delete;
  // Null when inotify could not be set up.
  CFRunLoopSourceRef source() const { return source_.get(); }

 private:
  void drain();
  int fd_ = -1;
  std::function<void(const HMRunningApplication&)> onLaunch_;
  std::shared_ptr<HMRunLoopSource> source_;
};
