/*
 * Builds the paths under the simulated root and reads and writes what lives there: JSON documents
 * and one page of counters shared between processes. The path functions for sim and spool try to
 * make their directory on every call, so callers need no setup step. The counters are reached
 * through a mapping kept for the life of the process, while JSON files are read and replaced
 * whole.
 */
#include "simulator/SimFiles.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/hmsim/SimRoot.h"
#include "platform/hmsim/TextFile.h"

// A directory that cannot be made fails the file operation that follows.
std::string HMSimDirectory() {
  (void)HMMakeSimDirectory("sim");
  return HMSimPath("sim");
}

std::string HMSimFile(const std::string& name) { return HMSimDirectory() + "/" + name; }

std::string HMSpoolDirectory() {
  (void)HMMakeSimDirectory("spool");
  return HMSimPath("spool");
}

std::string HMControlSocketPath() { return HMSimFile("control.sock"); }

HMSimCounters* HMMapCounters(bool reset) {
  std::string path = HMSimFile("counters");
  // One mapping per root and process.
  static std::mutex mutex;
  static std::map<std::string, HMSimCounters*> mapped;
  std::lock_guard lock(mutex);
  if (auto it = mapped.find(path); it != mapped.end()) {
    if (reset) std::memset(static_cast<void*>(it->second), 0, 4096);
    return it->second;
  }
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  constexpr size_t kSize = 4096;
  static_assert(sizeof(HMSimCounters) <= kSize);
  struct stat info {};
  // A new or short file is extended first, because touching a mapped page beyond the end of its
  // file raises SIGBUS; the added bytes read as zero.
  bool fresh = fstat(fd, &info) != 0 || static_cast<size_t>(info.st_size) < kSize;
  if (fresh && ftruncate(fd, kSize) != 0) {
    close(fd);
    return nullptr;
  }
  void* memory = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  if (memory == MAP_FAILED) return nullptr;
  // Lock-free 64-bit atomics work across processes on a shared mapping.
  auto* counters = static_cast<HMSimCounters*>(memory);
  if (reset) std::memset(memory, 0, kSize);
  mapped[path] = counters;
  return counters;
}

std::optional<nlohmann::ordered_json> HMReadJsonFile(const std::string& path) {
  // With exceptions off, malformed text gives a discarded value, which becomes nullopt here.
  auto doc = nlohmann::ordered_json::parse(HMReadTextFile(path), nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  return doc;
}

bool HMWriteJsonFile(const std::string& path, const nlohmann::ordered_json& value) {
  return HMWriteTextFileAtomically(path, value.dump() + "\n");
}

