// The Accessibility permission: a trust list in the simulated system's root
// (<root>/trust.json), keyed by the real path of an executable. hmsim's
// "trust" commands are the switch; the server checks every caller against it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

struct HMTrustList {
  std::vector<std::string> trusted;
  // Executables that asked for the permission prompt, oldest first, once each.
  std::vector<std::string> prompted;
};

std::string HMTrustListPath();
// The real path of a process's executable ("/proc/PID/exe"); empty when unknown.
std::string HMExecutablePathOfProcess(pid_t pid);
// The real path of path (resolving links); path itself made absolute when it
// does not exist.
std::string HMCanonicalPath(const std::string& path);

HMTrustList HMReadTrustList();
bool HMIsExecutableTrusted(const std::string& realPath);
// Each edit holds a lock and replaces the file atomically; false when it
// cannot be written.
[[nodiscard]] bool HMTrustGrant(const std::string& realPath);
[[nodiscard]] bool HMTrustRevoke(const std::string& realPath);
[[nodiscard]] bool HMTrustRecordPrompt(const std::string& realPath);

// The server's view of the list: re-read only when the file changed. The
// root is the one the process had at its first check.
class HMTrustCache {
 public:
  bool isTrusted(const std::string& realPath);

 private:
  std::mutex mutex_;
  bool loaded_ = false;
  uint64_t stamp_[4] = {0, 0, 0, 0};
  std::vector<std::string> trusted_;
};
