// The platform's accessibility and process operations, declared once.
//
// Everything that reads Notification Center goes through this header. The
// names and result codes are the platform's; on Linux the definitions live in
// platform/ (a transport to the process that owns the tree), a macOS build
// would map them straight onto ApplicationServices and AppKit.
//
// Ownership follows the platform rule: whoever creates or copies a value
// (a function with Create or Copy in its name) releases it with CFRelease; a
// record that keeps a value it was given retains it with CFRetain. HMRef (in
// ax/AXRef.h) does both automatically.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "platform/RunLoop.h"

// ---- Values ---------------------------------------------------------------

using CFTypeID = unsigned long;
using CFIndex = long;

struct __HMObject;
struct __CFString;
struct __CFNumber;
struct __CFBoolean;
struct __CFArray;
struct __AXValue;
struct __AXUIElement;
struct __AXObserver;

using CFTypeRef = const __HMObject*;
using CFStringRef = const __CFString*;
using CFNumberRef = const __CFNumber*;
using CFBooleanRef = const __CFBoolean*;
using CFArrayRef = const __CFArray*;
using AXValueRef = const __AXValue*;
using AXUIElementRef = const __AXUIElement*;
using AXObserverRef = const __AXObserver*;

// Adds one reference and returns the value; null is passed through.
CFTypeRef CFRetain(CFTypeRef value);
// Drops one reference; the value is freed with its last one. Null is ignored.
void CFRelease(CFTypeRef value);
CFTypeID CFGetTypeID(CFTypeRef value);
// Equal values of the same type (elements: the same element of the same process).
bool CFEqual(CFTypeRef a, CFTypeRef b);

CFTypeID CFStringGetTypeID();
CFTypeID CFNumberGetTypeID();
CFTypeID CFBooleanGetTypeID();
CFTypeID CFArrayGetTypeID();
CFTypeID AXValueGetTypeID();
CFTypeID AXUIElementGetTypeID();
CFTypeID AXObserverGetTypeID();

// Text values hold UTF-8.
CFStringRef CFStringCreateWithUTF8(std::string_view text);
std::string CFStringGetUTF8(CFStringRef text);

enum CFNumberType : int {
  kCFNumberSInt32Type = 3,
  kCFNumberSInt64Type = 4,
  kCFNumberDoubleType = 13,
};
CFNumberRef CFNumberCreateInt64(int64_t value);
CFNumberRef CFNumberCreateDouble(double value);
// Converts to the requested type; false when the value had to be rounded.
bool CFNumberGetValue(CFNumberRef number, CFNumberType type, void* out);
bool CFNumberIsFloatType(CFNumberRef number);

CFBooleanRef CFBooleanCreate(bool value);
bool CFBooleanGetValue(CFBooleanRef value);

// Takes its own reference to every entry.
CFArrayRef CFArrayCreate(const std::vector<CFTypeRef>& values);
CFIndex CFArrayGetCount(CFArrayRef array);
// Borrowed: valid as long as the array.
CFTypeRef CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);

struct CGPoint {
  double x;
  double y;
};
struct CGSize {
  double width;
  double height;
};
struct CGRect {
  CGPoint origin;
  CGSize size;
};
// Origin at positive infinity, size zero: "no frame".
extern const CGRect CGRectNull;
bool CGRectIsNull(const CGRect& rect);

enum AXValueType : int {
  kAXValueCGPointType = 1,
  kAXValueCGSizeType = 2,
};
AXValueRef AXValueCreatePoint(CGPoint point);
AXValueRef AXValueCreateSize(CGSize size);
AXValueType AXValueGetType(AXValueRef value);
// Copies the packed value into out (a CGPoint or CGSize); false for another type.
bool AXValueGetValue(AXValueRef value, AXValueType type, void* out);

// ---- Accessibility --------------------------------------------------------

using AXError = int32_t;
enum : AXError {
  kAXErrorSuccess = 0,
  kAXErrorFailure = -25200,
  kAXErrorIllegalArgument = -25201,
  kAXErrorInvalidUIElement = -25202,
  kAXErrorCannotComplete = -25204,
  kAXErrorAttributeUnsupported = -25205,
  kAXErrorActionUnsupported = -25206,
  kAXErrorNotificationUnsupported = -25207,
  kAXErrorNotificationAlreadyRegistered = -25209,
  kAXErrorNotificationNotRegistered = -25210,
  kAXErrorAPIDisabled = -25211,
  kAXErrorNoValue = -25212,
};

// True when this process may use the interface. With prompt true an untrusted
// process also asks the system to show its permission prompt; the answer does
// not wait for the user.
bool AXIsProcessTrustedWithOptions(bool prompt);

// A new root element for the process (never null for a positive pid).
AXUIElementRef AXUIElementCreateApplication(pid_t pid);
// The process that owns the element.
pid_t AXUIElementGetPid(AXUIElementRef element);

// On kAXErrorSuccess *value holds a new non-null value the caller releases.
AXError AXUIElementCopyAttributeValue(AXUIElementRef element, std::string_view attribute,
                                      CFTypeRef* value);
// On kAXErrorSuccess *names holds a new array of CFStringRef.
AXError AXUIElementCopyActionNames(AXUIElementRef element, CFArrayRef* names);
// Safe to call from several threads at once; calls run in parallel.
AXError AXUIElementPerformAction(AXUIElementRef element, std::string_view action);

using AXObserverCallback = void (*)(AXObserverRef observer, AXUIElementRef element,
                                    CFStringRef notification, void* refcon);
// Callbacks run on the thread whose run loop serves the observer's source.
AXError AXObserverCreate(pid_t pid, AXObserverCallback callback, AXObserverRef* out);
AXError AXObserverAddNotification(AXObserverRef observer, AXUIElementRef element,
                                  std::string_view notification, void* refcon);
AXError AXObserverRemoveNotification(AXObserverRef observer, AXUIElementRef element,
                                     std::string_view notification);
// Borrowed: valid as long as the observer.
CFRunLoopSourceRef AXObserverGetRunLoopSource(AXObserverRef observer);

// ---- Running applications -------------------------------------------------

// One running application, as the workspace lists it. The start time tells a
// process apart from a later one that reuses its pid.
class HMRunningApplication {
 public:
  HMRunningApplication(pid_t pid, std::optional<std::string> bundleIdentifier,
                       std::string localizedName, uint64_t startTime);

  pid_t processIdentifier() const { return pid_; }
  // Absent for a process without a bundle.
  const std::optional<std::string>& bundleIdentifier() const { return bundleIdentifier_; }
  const std::string& localizedName() const { return localizedName_; }
  uint64_t startTime() const { return startTime_; }
  // Read live: true once this process has exited (also when its pid now
  // belongs to another process).
  bool isTerminated() const;

 private:
  pid_t pid_;
  std::optional<std::string> bundleIdentifier_;
  std::string localizedName_;
  uint64_t startTime_;
};

// Every live application, in registration order.
std::vector<HMRunningApplication> HMRunningApplications();
std::vector<HMRunningApplication> HMRunningApplicationsWithBundleIdentifier(
    std::string_view bundleIdentifier);
std::optional<HMRunningApplication> HMRunningApplicationWithProcessIdentifier(pid_t pid);

// Sends the signal only while the application's process is still the one that
// was registered; a stale record sends nothing. The result is ignored by callers.
void HMSignalApplication(const HMRunningApplication& application, int signal);
