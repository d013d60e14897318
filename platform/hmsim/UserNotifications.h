// Local notifications through the simulated Notification Center's spool.
#pragma once

#include "platform/UserNotifications.h"

void HMSimRequestNotificationAuthorization(const std::optional<std::string>& bundleIdentifier, unsigned options,
                                           HMNotificationAuthorizationCompletion completion);
void HMSimAddNotificationRequest(const HMNotificationRequest& request, HMNotificationAddCompletion completion);
