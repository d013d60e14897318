// The user-notification service: authorisation and local notifications with
// a one-shot delay. A request is handed over to the system, so it shows up
// at its time also when the process that made it has ended.
#pragma once

#include <functional>
#include <optional>
#include <string>

enum : unsigned {
  kHMNotificationOptionBadge = 1,
  kHMNotificationOptionSound = 2,
  kHMNotificationOptionAlert = 4,
};

struct HMNotificationRequest {
  std::string identifier;
  std::string title;
  std::string body;
  double delaySeconds = 0;
  std::string bundleIdentifier;  // the posting application's
  std::string appName;           // shown in the notification; empty: from the identifier
};

// Completions run later on a thread of the service's own; error is a
// localized description. A request is handed over before
// HMAddNotificationRequest returns, so the caller may exit at once.
using HMNotificationAuthorizationCompletion =
    std::function<void(bool granted, std::optional<std::string> error)>;
using HMNotificationAddCompletion = std::function<void(std::optional<std::string> error)>;

// Not granted (with an error) for a process without a bundle identifier or
// one whose notifications are denied.
void HMRequestNotificationAuthorization(const std::optional<std::string>& bundleIdentifier, unsigned options,
                                        HMNotificationAuthorizationCompletion completion);
void HMAddNotificationRequest(const HMNotificationRequest& request, HMNotificationAddCompletion completion);
