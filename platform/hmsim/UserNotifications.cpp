#include "platform/hmsim/UserNotifications.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/Clock.h"
#include "platform/hmsim/Spool.h"

using nlohmann::json;

namespace {

constexpr const char* kNotAllowed = "Notifications are not allowed for this application";
constexpr const char* kNoBundle = "Notifications need an application bundle identifier";

}  // namespace

void HMSimRequestNotificationAuthorization(const std::optional<std::string>& bundleIdentifier, unsigned options,
                                           HMNotificationAuthorizationCompletion completion) {
  // Detached: the caller need not wait for its answer, nor outlive it.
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

void HMSimAddNotificationRequest(const HMNotificationRequest& request, HMNotificationAddCompletion completion) {
  // Handed over before returning: the caller may exit right away and the
  // notification must still arrive. Only the completion comes later.
  double deliverAt = HMWallClockSeconds() + std::max(0.0, request.delaySeconds);
  std::optional<std::string> error;
  if (request.bundleIdentifier.empty()) {
    error = kNoBundle;
  } else if (!HMNotificationsAllowed(request.bundleIdentifier)) {
    error = kNotAllowed;
  } else {
    std::string app = request.appName;
    if (app.empty()) {
      auto dot = request.bundleIdentifier.rfind('.');
      app = dot == std::string::npos ? request.bundleIdentifier : request.bundleIdentifier.substr(dot + 1);
    }
    json entry = {{"app", app},
                  {"bundle", request.bundleIdentifier},
                  {"title", request.title},
                  {"body", request.body},
                  {"identifier", request.identifier}};
    if (!HMSpoolNotifications(deliverAt, json::array({entry}).dump()))
      error = "The notification could not be scheduled";
  }
  if (!completion) return;
  // Detached: the request is already handed over; only the answer is late.
  std::thread([error, completion = std::move(completion)] { completion(error); }).detach();
}
