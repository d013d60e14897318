/*
 * Keeps the list of applications whose notifications are denied, and hands notifications over as
 * files in a spool directory under the simulated root. A request is checked against the denied
 * list, turned into a one-entry JSON array and written to the spool before the call returns; what
 * follows on a detached thread is just the completion. The denied list is read from disk at each
 * check, so a change made by another process takes effect without a restart.
 */
#include "platform/UserNotifications.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/SimRoot.h"
#include "platform/ax/TextFile.h"

using nlohmann::json;

namespace {

constexpr const char* kNotAllowed = "Notifications are not allowed for this application";
constexpr const char* kNoBundle = "Notifications need an application bundle identifier";

std::string permissionsPath() { return HMSimPath("notifications.json"); }

std::vector<std::string> deniedList() {
  // Parsing runs without exceptions: text that is not valid JSON gives a discarded value, which
  // fails the object test and yields an empty list. An unreadable document therefore denies
  // nobody.
  json doc = json::parse(HMReadTextFile(permissionsPath()), nullptr, false);
  std::vector<std::string> denied;
  if (doc.is_object() && doc.contains("denied") && doc["denied"].is_array())
    for (const auto& entry : doc["denied"])
      if (entry.is_string()) denied.push_back(entry.get<std::string>());
  return denied;
}

double wallClock() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

bool HMNotificationsAllowed(const std::string& bundleIdentifier) {
  auto denied = deniedList();
  return std::find(denied.begin(), denied.end(), bundleIdentifier) == denied.end();
}

bool HMSetNotificationsAllowed(const std::string& bundleIdentifier, bool allowed) {
  std::string lockPath = HMSimPath("notifications.lock");
  // The lock spans reading, changing and writing the list, so that two processes changing
  // different applications don't overwrite each other's entry. Close-on-exec keeps a program
  // started meanwhile from inheriting the descriptor.
  int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return false;
  flock(lock, LOCK_EX);
  auto denied = deniedList();
  // Removing first keeps the list free of duplicates: denying "a" in ["a", "b"] gives ["b", "a"],
  // and denying it again changes nothing.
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
  std::string dir = HMSimPath("spool");
  if (!HMMakePrivateDirectory(dir, 0700)) return false;
  static std::atomic<unsigned> sequence{0};
  // Names sort by due time, so the spool is taken in order.
  char stamp[32];
  // Zero padding to 17 characters makes text order equal numeric order: 5 becomes
  // "0000000005.000000", which sorts before "1700000000.500000". The process id and counter after
  // it keep files with equal times apart.
  std::snprintf(stamp, sizeof stamp, "%017.6f", deliverAt);
  std::string name = dir + "/" + stamp + "-" + std::to_string(getpid()) + "-" +
                     std::to_string(sequence++) + ".json";
  return HMWriteTextFileAtomically(name, json{{"deliverAt", deliverAt}, {"notifications", list}}.dump());
}

void HMRequestNotificationAuthorization(const std::optional<std::string>& bundleIdentifier,
                                        unsigned options,
                                        HMNotificationAuthorizationCompletion completion) {
  // The lambda owns copies of its inputs, because the caller's references may be gone by the time
  // the detached thread runs.
  std::thread([bundleIdentifier, options, completion = std::move(completion)] {
    (void)options;
    if (!completion) return;
    if (!bundleIdentifier || bundleIdentifier->empty()) {
      completion(false, std::string(kNoBundle));
    } else if (!HMNotificationsAllowed(*bundleIdentifier)) {
      completion(false, std::string(kNotAllowed));
    } else {
      completion(true, std::nullopt);
    }
  }).detach();
}

void HMAddNotificationRequest(const HMNotificationRequest& request,
                              HMNotificationAddCompletion completion) {
  // Handed over before returning: the caller may exit right away and the
  // notification must still arrive. Only the completion comes later.
  double deliverAt = wallClock() + std::max(0.0, request.delaySeconds);
  std::optional<std::string> error;
  if (request.bundleIdentifier.empty()) {
    error = kNoBundle;
  } else if (!HMNotificationsAllowed(request.bundleIdentifier)) {
    error = kNotAllowed;
  } else {
    std::string app = request.appName;
    if (app.empty()) {
      // "com.example.Mail" gives "Mail"; an identifier without a dot is used whole.
      auto dot = request.bundleIdentifier.rfind('.');
      app = dot == std::string::npos ? request.bundleIdentifier
                                     : request.bundleIdentifier.substr(dot + 1);
    }
    json entry = {{"app", app},
                  {"bundle", request.bundleIdentifier},
                  {"title", request.title},
                  {"body", request.body},
                  {"identifier", request.identifier}};
    if (!HMSpoolNotifications(deliverAt, json::array({entry}).dump()))
      error = "The notification could not be scheduled";
  }
  // An empty completion is allowed; the notification has already been spooled by then.
  if (!completion) return;
  std::thread([error, completion = std::move(completion)] { completion(error); }).detach();
}
