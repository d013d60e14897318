// The platform's accessibility operations: the neutral interface a backend
// (platform/hmsim/ today) implements. The names and result codes are the
// platform's; a macOS build maps them straight onto ApplicationServices.
//
// Ownership follows the platform rule: whoever creates or copies a value
// (a function with Create or Copy in its name) releases it with CFRelease; a
// record that keeps a value it was given retains it with CFRetain. HMRef (in
// ax/AXRef.h) does both automatically.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "platform/AccessibilityCodes.h"
#include "platform/RunLoop.h"

// ---- Values ---------------------------------------------------------------

using CFTypeID = unsigned long;
using CFIndex = long;

struct HMObject;
struct HMStringObject;
struct HMNumberObject;
struct HMBooleanObject;
struct HMArrayObject;
struct HMAXValueObject;
struct HMElementObject;
struct HMObserverObject;

using CFTypeRef = const HMObject*;
using CFStringRef = const HMStringObject*;
using CFNumberRef = const HMNumberObject*;
using CFBooleanRef = const HMBooleanObject*;
using CFArrayRef = const HMArrayObject*;
using AXValueRef = const HMAXValueObject*;
using AXUIElementRef = const HMElementObject*;
using AXObserverRef = const HMObserverObject*;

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
  // An AXError: what a multiple-attribute read puts in place of a failed one.
  kAXValueAXErrorType = 5,
};
AXValueRef AXValueCreatePoint(CGPoint point);
AXValueRef AXValueCreateSize(CGSize size);
AXValueRef AXValueCreateAXError(int32_t code);
AXValueType AXValueGetType(AXValueRef value);
// Copies the packed value into out (a CGPoint, CGSize or AXError); false for
// another type.
bool AXValueGetValue(AXValueRef value, AXValueType type, void* out);

// ---- Accessibility --------------------------------------------------------

// True when this process may use the interface. With prompt true an untrusted
// process also asks the system to show its permission prompt; the answer does
// not wait for the user.
bool AXIsProcessTrustedWithOptions(bool prompt);

// A new root element for the process (never null for a positive pid).
AXUIElementRef AXUIElementCreateApplication(pid_t pid);
// The process that owns the element.
pid_t AXUIElementGetPid(AXUIElementRef element);
// The element that stands for the whole system; a messaging timeout set on
// it is every call's.
AXUIElementRef AXUIElementCreateSystemWide();
// Every call waits at most this many seconds for the owning process's answer
// and then gives kAXErrorCannotComplete (default 6; 0 restores it). The
// stand-ins keep the system-wide limit only: another element gives
// kAXErrorIllegalArgument.
AXError AXUIElementSetMessagingTimeout(AXUIElementRef element, float timeoutInSeconds);

// On kAXErrorSuccess *value holds a new non-null value the caller releases.
AXError AXUIElementCopyAttributeValue(AXUIElementRef element, std::string_view attribute, CFTypeRef* value);
enum AXCopyMultipleAttributeOptions : uint32_t {
  kAXCopyMultipleAttributeOptionStopOnError = 0x1,
};
// Reads every attribute in one round trip. On kAXErrorSuccess *values holds a
// new array with one entry per attribute, in order: the value, or an AXValue
// of kAXValueAXErrorType with the code of that attribute's read. With
// kAXCopyMultipleAttributeOptionStopOnError the first failed attribute's code
// is the result instead (and *values stays null).
AXError AXUIElementCopyMultipleAttributeValues(AXUIElementRef element,
                                               std::span<const std::string_view> attributes, uint32_t options,
                                               CFArrayRef* values);
// On kAXErrorSuccess *names holds a new array of CFStringRef.
AXError AXUIElementCopyActionNames(AXUIElementRef element, CFArrayRef* names);
// Safe to call from several threads at once; calls run in parallel.
AXError AXUIElementPerformAction(AXUIElementRef element, std::string_view action);

using AXObserverCallback = void (*)(AXObserverRef observer, AXUIElementRef element, CFStringRef notification,
                                    void* refcon);
// Callbacks run on the thread whose run loop serves the observer's source.
AXError AXObserverCreate(pid_t pid, AXObserverCallback callback, AXObserverRef* out);
AXError AXObserverAddNotification(AXObserverRef observer, AXUIElementRef element,
                                  std::string_view notification, void* refcon);
AXError AXObserverRemoveNotification(AXObserverRef observer, AXUIElementRef element,
                                     std::string_view notification);
// Borrowed: valid as long as the observer.
CFRunLoopSourceRef AXObserverGetRunLoopSource(AXObserverRef observer);
