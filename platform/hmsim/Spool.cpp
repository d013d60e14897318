/*
 * Keeps two things in the simulated root: the bundle identifiers denied posting, and one file for
 * each batch of waiting notifications. A change to the denied list is read, edited and replaced
 * under a file lock; a check takes no lock, because the file is replaced whole. Batches need no
 * lock, since each gets its own file name.
 */
#include "platform/hmsim/Spool.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/hmsim/SimRoot.h"
#include "platform/hmsim/TextFile.h"

using nlohmann::json;

namespace {

std::string permissionsPath() { return HMSimPath("notifications.json"); }

// A missing or malformed file gives an empty list, so nothing is denied. Entries that are not
// strings are dropped, and the next edit writes the file without them.
std::vector<std::string> deniedList() {
  json doc = json::parse(HMReadTextFile(permissionsPath()), nullptr, false);
  std::vector<std::string> denied;
  if (doc.is_object() && doc.contains("denied") && doc["denied"].is_array())
    for (const auto& entry : doc["denied"])
      if (entry.is_string()) denied.push_back(entry.get<std::string>());
  return denied;
}

}  // namespace

bool HMNotificationsAllowed(const std::string& bundleIdentifier) {
  auto denied = deniedList();
  return std::find(denied.begin(), denied.end(), bundleIdentifier) == denied.end();
}

bool HMSetNotificationsAllowed(const std::string& bundleIdentifier, bool allowed) {
  if (!HMMakeSimDirectory()) return false;
  // The lock has its own file because each edit replaces notifications.json with a new inode; a
  // lock on the old one would not hold back a writer opening the new one.
  std::string lockPath = HMSimPath("notifications.lock");
  int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return false;
  flock(lock, LOCK_EX);
  // Read under the lock, or two writers could start from the same list and one change would be
  // lost.
  auto denied = deniedList();
  // Removing before adding keeps a bundle denied twice down to one entry.
  denied.erase(std::remove(denied.begin(), denied.end(), bundleIdentifier), denied.end());
  if (!allowed) denied.push_back(bundleIdentifier);
  bool ok = HMWriteTextFileAtomically(permissionsPath(), json{{"denied", denied}}.dump(2) + "\n");
  flock(lock, LOCK_UN);
  close(lock);
  return ok;
}

bool HMSpoolNotifications(double deliverAt, const std::string& notificationsJson) {
  json list = json::parse(notificationsJson, nullptr, false);
  if (!list.is_array()) return false;
  if (!HMMakeSimDirectory("spool")) return false;
  std::string dir = HMSimPath("spool");
  static std::atomic<unsigned> sequence{0};
  // Names sort by due time, so the spool is taken in order.
  char stamp[32];
  // Ten digits stand before the point, so 12.5 becomes 0000000012.500000 and sorts before
  // 0000000100.000000.
  std::snprintf(stamp, sizeof stamp, "%017.6f", deliverAt);
  // The pid and counter keep batches due at the same moment from overwriting each other.
  std::string name =
      dir + "/" + stamp + "-" + std::to_string(getpid()) + "-" + std::to_string(sequence++) + ".json";
  return HMWriteTextFileAtomically(name, json{{"deliverAt", deliverAt}, {"notifications", list}}.dump());
}
