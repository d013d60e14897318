/*
 * Posts a notification with one Notify call on the session bus and reports the outcome as an
 * optional string, where an empty optional means success and text is the reason for failure.
 * NotificationsRefusal applies the same identifier check beforehand and looks for a server without
 * sending anything. Nothing is kept between calls.
 */
#include "platform/desktop/DesktopNotifications.h"

#include "platform/desktop/AtspiBus.h"
#include "platform/desktop/NotificationServer.h"

namespace hmdesktop {

namespace {

constexpr const char* kNoBundle = "Notifications need an application bundle identifier";
constexpr const char* kNoServer = "No notification server runs in this session";

// Without an explicit name the last dotted part of the identifier serves: "org.example.Tool" gives
// "Tool", and an identifier without a dot is used whole.
std::string appNameOf(const HMNotificationRequest& request) {
  if (!request.appName.empty()) return request.appName;
  auto dot = request.bundleIdentifier.rfind('.');
  return dot == std::string::npos ? request.bundleIdentifier : request.bundleIdentifier.substr(dot + 1);
}

std::string describe(CallStatus status) {
  switch (status) {
    case CallStatus::ok:
      return {};
    case CallStatus::timeout:
      return "The notification server did not answer";
    case CallStatus::noBus:
      return "The session bus cannot be reached";
    case CallStatus::gone:
    case CallStatus::unsupported:
      return kNoServer;
    case CallStatus::failed:
      break;
  }
  return "The notification server refused the notification";
}

}  // namespace

std::optional<std::string> NotificationsRefusal(const std::optional<std::string>& bundleIdentifier) {
  if (!bundleIdentifier || bundleIdentifier->empty()) return std::string(kNoBundle);
  if (!CurrentNotificationServer()) return std::string(kNoServer);
  return std::nullopt;
}

std::optional<std::string> Notify(const HMNotificationRequest& request) {
  if (request.bundleIdentifier.empty()) return std::string(kNoBundle);
  const std::string app = appNameOf(request);
  // The first zero is the number of a notification to replace, so each call makes a new one. The
  // two plain zeros are the lengths of the empty arrays.
  Call call{"org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
            "Notify", [&](sd_bus_message* message) {
              // No actions, no hints, the server's own expiry.
              return sd_bus_message_append(message, "susssasa{sv}i", app.c_str(), uint32_t{0}, kApplicationIcon,
                                           request.title.c_str(), request.body.c_str(), 0, 0, int32_t{-1});
            }};
  Answer answer = CallOne(Bus::session, call);
  if (answer.status != CallStatus::ok) return describe(answer.status);
  uint32_t id = 0;
  // Numbers the protocol hands out start above zero, so a zero or unreadable reply counts as
  // failure.
  if (!answer.reply || sd_bus_message_read(answer.reply.get(), "u", &id) <= 0 || id == 0)
    return std::string("The notification server gave no notification number");
  return std::nullopt;
}

}  // namespace hmdesktop
