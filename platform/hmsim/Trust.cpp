/*
 * Stores the trust list as JSON and answers whether an executable is on it. Grants, revocations
 * and recorded prompts go through editList, which reads, edits and replaces the file under one
 * lock; readers take no lock, since the rename shows them a whole file. HMIsExecutableTrusted
 * reads the file at each check, while HMTrustCache keeps the trusted paths in memory until the
 * file's stat data changes. Paths are compared as plain strings, so the same executable must be
 * given by the same real path each time.
 */
#include "platform/hmsim/Trust.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/hmsim/SimRoot.h"
#include "platform/hmsim/TextFile.h"

namespace {

// Bad text reads as an empty list, which trusts no executable. A key or entry of the wrong type is
// skipped and the rest is kept.
HMTrustList parseList(const std::string& text) {
  HMTrustList list;
  auto doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object()) return list;
  for (const char* key : {"trusted", "prompted"}) {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_array()) continue;
    auto& out = std::string_view(key) == "trusted" ? list.trusted : list.prompted;
    for (auto& entry : *it)
      if (entry.is_string()) out.push_back(entry.get<std::string>());
  }
  return list;
}

bool writeList(const HMTrustList& list) {
  nlohmann::json doc = {{"trusted", list.trusted}, {"prompted", list.prompted}};
  return HMWriteTextFileAtomically(HMTrustListPath(), doc.dump(2) + "\n");
}

// edit changes the list in place and returns whether it did. An unchanged list counts as success
// without a write, which also spares HMTrustCache a needless reload.
template <typename Edit>
bool editList(Edit edit) {
  if (!HMMakeSimDirectory()) return false;
  // A separate file is locked because trust.json gets a new inode with each write.
  std::string lockPath = HMSimPath("trust.lock");
  int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return false;
  flock(lock, LOCK_EX);
  HMTrustList list = parseList(HMReadTextFile(HMTrustListPath()));
  bool changed = edit(list);
  bool ok = !changed || writeList(list);
  flock(lock, LOCK_UN);
  close(lock);
  return ok;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::string HMTrustListPath() { return HMSimPath("trust.json"); }

std::string HMExecutablePathOfProcess(pid_t pid) {
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char buffer[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length.
  ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

std::string HMCanonicalPath(const std::string& path) {
  if (char* real = realpath(path.c_str(), nullptr)) {
    std::string result = real;
    std::free(real);
    return result;
  }
  // realpath fails for a path that does not exist; links and ".." in it then stay as written.
  if (!path.empty() && path.front() == '/') return path;
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

HMTrustList HMReadTrustList() { return parseList(HMReadTextFile(HMTrustListPath())); }

bool HMIsExecutableTrusted(const std::string& realPath) {
  return !realPath.empty() && contains(HMReadTrustList().trusted, realPath);
}

bool HMTrustGrant(const std::string& realPath) {
  return editList([&](HMTrustList& list) {
    if (contains(list.trusted, realPath)) return false;
    list.trusted.push_back(realPath);
    return true;
  });
}

// std::remove returns the end when nothing matched, so revoking an unlisted path succeeds without
// a write.
bool HMTrustRevoke(const std::string& realPath) {
  return editList([&](HMTrustList& list) {
    auto it = std::remove(list.trusted.begin(), list.trusted.end(), realPath);
    if (it == list.trusted.end()) return false;
    list.trusted.erase(it, list.trusted.end());
    return true;
  });
}

bool HMTrustRecordPrompt(const std::string& realPath) {
  return editList([&](HMTrustList& list) {
    if (contains(list.prompted, realPath)) return false;
    list.prompted.push_back(realPath);
    return true;
  });
}

bool HMTrustCache::isTrusted(const std::string& realPath) {
  if (realPath.empty()) return false;
  // A server's root does not change while it runs.
  static const std::string path = HMTrustListPath();
  struct stat info {};
  // A missing file keeps the zero stamp, so deleting the list counts as a change and empties
  // trusted_. loaded_ tells that case from a cache never filled.
  uint64_t stamp[4] = {0, 0, 0, 0};
  // The stat comes before the read: if the file is replaced in between, newer content is kept
  // under the older stamp and the next check reads again. The other order could keep old content
  // under a new stamp.
  if (stat(path.c_str(), &info) == 0) {
    stamp[0] = static_cast<uint64_t>(info.st_ino);
    stamp[1] = static_cast<uint64_t>(info.st_size);
    stamp[2] = static_cast<uint64_t>(info.st_mtim.tv_sec);
    stamp[3] = static_cast<uint64_t>(info.st_mtim.tv_nsec);
  }
  // Held through the lookup too, because another thread's reload replaces trusted_.
  std::lock_guard lock(mutex_);
  if (!loaded_ || !std::equal(stamp, stamp + 4, stamp_)) {
    // A replaced file has a new inode, so an edit within one clock tick is still seen.
    trusted_ = parseList(HMReadTextFile(path)).trusted;
    std::copy(stamp, stamp + 4, stamp_);
    loaded_ = true;
  }
  return contains(trusted_, realPath);
}
