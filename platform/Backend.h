// What a backend is: everything the program asks of the system it works
// against. Each backend folder (platform/hmsim/, platform/desktop/) defines
// one object implementing all of it; platform/choice/ picks one per process
// and the neutral interfaces (Accessibility.h, RunningApplications.h,
// NotificationHost.h, UserNotifications.h) forward to it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "platform/Accessibility.h"
#include "platform/NotificationHost.h"
#include "platform/RunningApplications.h"
#include "platform/UserNotifications.h"

class HMBackend {
 public:
  virtual ~HMBackend() = default;

  // The name HM_PLATFORM gives it, and the diagnostics show.
  virtual const char* name() const = 0;

  // Accessibility: the permission, element reads and actions, the messaging
  // limit and observers (the operations of platform/Accessibility.h).
  virtual bool isProcessTrusted(bool prompt) = 0;
  virtual AXError copyAttributeValue(AXUIElementRef element, std::string_view attribute, CFTypeRef* value) = 0;
  virtual AXError copyMultipleAttributeValues(AXUIElementRef element,
                                              std::span<const std::string_view> attributes, uint32_t options,
                                              CFArrayRef* values) = 0;
  virtual AXError copyActionNames(AXUIElementRef element, CFArrayRef* names) = 0;
  virtual AXError performAction(AXUIElementRef element, std::string_view action) = 0;
  // 0 or less restores the default.
  virtual void setMessagingTimeout(float seconds) = 0;
  virtual AXError observerCreate(pid_t pid, AXObserverCallback callback, AXObserverRef* out) = 0;
  virtual AXError observerAdd(AXObserverRef observer, AXUIElementRef element, std::string_view notification,
                              void* refcon) = 0;
  virtual AXError observerRemove(AXObserverRef observer, AXUIElementRef element,
                                 std::string_view notification) = 0;
  virtual CFRunLoopSourceRef observerSource(AXObserverRef observer) = 0;

  // Running applications, as this system lists them, and whether a signal
  // may reach one.
  virtual std::vector<HMRunningApplication> runningApplications() = 0;
  virtual bool maySignal(const HMRunningApplication& application) = 0;

  // The notification host (platform/NotificationHost.h).
  virtual std::optional<HMServerCloseAll> closeAllWithoutTree(const std::string& stateDirectory) = 0;
  virtual bool notificationServerLost(const HMRunningApplication& server) = 0;
  virtual bool notificationCenterRestartRepresents() = 0;
  virtual std::vector<std::string> systemCloseWords() = 0;
  virtual std::string notificationServerNote() = 0;
  virtual std::optional<HMDesktopAccessibilitySwitch> desktopAccessibility() = 0;

  // User notifications (platform/UserNotifications.h).
  virtual void requestNotificationAuthorization(const std::optional<std::string>& bundleIdentifier,
                                                unsigned options,
                                                HMNotificationAuthorizationCompletion completion) = 0;
  virtual void addNotificationRequest(const HMNotificationRequest& request,
                                      HMNotificationAddCompletion completion) = 0;
};

// The backend of this process, chosen at the first call and kept.
HMBackend& HMCurrentBackend();

// One backend the choice knows, as its probe sees it now.
struct HMBackendSighting {
  std::string name;
  bool present;       // its system is there (the last resort always is)
  std::string place;  // where it looks for its system; "" when nowhere in particular
};
// Every backend, in the order the choice probes them. Only reads.
std::vector<HMBackendSighting> HMBackendSightings();
// True when HM_PLATFORM names a backend, which then is the choice.
bool HMBackendForced();
