// The running-applications registry: one record file per application in
// <root>/apps, written by the process that registers itself. The listing
// functions of ax/AXInterface.h read it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <sys/types.h>

#include "ax/AXInterface.h"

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
  friend std::unique_ptr<HMApplicationRegistration> HMRegisterRunningApplication(
      std::optional<std::string>, std::string, pid_t);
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
  std::shared_ptr<__HMRunLoopSource> source_;
};
