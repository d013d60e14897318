// hmsim's files in the simulated system's root (<root>/sim, mode 700).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

std::string HMSimDirectory();
std::string HMSimFile(const std::string& name);  // <root>/sim/<name>
std::string HMSpoolDirectory();                  // <root>/spool
std::string HMControlSocketPath();

// The counters every hmsim process shares through a mapped file; they live
// across Notification Center restarts.
struct HMSimCounters {
  std::atomic<int64_t> ncPid;
  std::atomic<uint64_t> ncStartTime;
  std::atomic<int64_t> restarts;
  std::atomic<int64_t> delivered;
  std::atomic<int64_t> dismissed, opened, decoys, noops, errors;
  std::atomic<int64_t> copyAttribute, copyActionNames, performAction, observer;
  std::atomic<int64_t> refusedUntrusted;
  std::atomic<int64_t> copyMultipleAttributes;
  // Wall-clock microseconds of the first trusted read and the first trusted
  // press since the system started (0: none yet), for time-to-first-press figures.
  std::atomic<int64_t> firstReadMicros, firstPressMicros;
};

// Maps <root>/sim/counters (zeroed when reset or new); null when it cannot.
[[nodiscard]] HMSimCounters* HMMapCounters(bool reset);

std::optional<nlohmann::ordered_json> HMReadJsonFile(const std::string& path);
// Replaces the file atomically (mode 600).
[[nodiscard]] bool HMWriteJsonFile(const std::string& path, const nlohmann::ordered_json& value);
