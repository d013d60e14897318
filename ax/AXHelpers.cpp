/*
 * Wraps the accessibility calls so that callers get owned references and plain C++ values. Calls
 * to an element go through HMLimitedCall with the pid of its process, and reads are repeated while
 * the answer is kAXErrorCannotComplete. A read that still has no answer comes back as if there
 * were no value, and is counted per process so that callers can tell the two apart. The typed
 * readers fetch a value first and then convert it, and the converters also work on values fetched
 * in a batch.
 */
#include "ax/AXHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "ax/AXMessaging.h"
#include "logs/Format.h"
#include "logs/Log.h"

namespace {

// Marks a missing coordinate or length, since 0 is a valid one.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The counts are read and changed only with the mutex held.
struct IncompleteReads {
  std::mutex mutex;
  std::unordered_map<pid_t, uint64_t> counts;
};

IncompleteReads& incompleteReads() {
  // Never deleted, so a read made while the program exits still finds it.
  static auto* reads = new IncompleteReads();
  return *reads;
}

// Called when a read gave up on kAXErrorCannotComplete.
void noteIncomplete(AXUIElementRef element) {
  IncompleteReads& reads = incompleteReads();
  std::lock_guard lock(reads.mutex);
  ++reads.counts[AXUIElementGetPid(element)];
}

const char* boolText(bool value) { return value ? "true" : "false"; }

}  // namespace

bool HMIsAccessibilityTrusted(bool prompt) { return AXIsProcessTrustedWithOptions(prompt); }

// Empty text means there is nothing to turn on: either there is no desktop switch to report, or
// the bus answers and accessibility is enabled. The bus is checked first, so a silent bus is
// reported as such whatever the enabled flag says.
std::string HMAccessibilityHowToEnable() {
  const std::optional<HMDesktopAccessibilitySwitch> desktop = HMDesktopAccessibility();
  if (!desktop) return {};
  if (!desktop->busAnswers)
    return "no accessibility bus answers in this session: the desktop's AT-SPI2 (at-spi2-core) is missing or "
           "not running";
  if (!desktop->enabled)
    return std::string(
               "accessibility is off on this desktop: turn on assistive technologies in its accessibility "
               "settings, or run: ") +
           kHMDesktopAccessibilityCommand + " (org.a11y.Status.IsEnabled)";
  return {};
}

int HMRequestAccessibility(bool prompt) {
  bool trusted = HMIsAccessibilityTrusted(prompt);
  // The desktop has no prompt of its own: the lines say where its switch is.
  std::string desktop;
  // Goes to the diagnostics only; the log line gets just the short desktop state.
  std::string how;
  if (const std::optional<HMDesktopAccessibilitySwitch> state = HMDesktopAccessibility()) {
    desktop = HMFormat(" desktopAccessibility=%@", !state->busAnswers ? "noBus"
                                                   : state->enabled   ? "on"
                                                                      : "off");
    if (const std::string text = HMAccessibilityHowToEnable(); !text.empty()) how = " how=\"" + text + "\"";
  }
  HMAppendLog("requestAccessibility trusted=%@ %@%@", boolText(trusted), HMLaunchContextSummary(), desktop);
  HMAppendDiagnostics("requestAccessibility trusted=%@ prompt=%@ %@%@%@", boolText(trusted), boolText(prompt),
                      HMLaunchContextSummary(), desktop, how);
  return trusted ? 0 : 1;
}

pid_t HMElementProcessIdentifier(AXUIElementRef element) { return element ? AXUIElementGetPid(element) : 0; }

HMElementRef HMApplicationElement(pid_t pid) {
  // Such a pid names no single process, so the caller gets an empty reference and no call is made.
  if (pid <= 0) return {};
  return HMElementRef::adopt(AXUIElementCreateApplication(pid));
}

// Only kAXErrorCannotComplete is worth another attempt; a different error ends the read at once
// and is not counted as incomplete. The result is empty either way, so a caller who must know
// whether the value is truly absent compares HMIncompleteReads before and after.
HMTypeRef HMCopyAttribute(AXUIElementRef element, std::string_view attribute, int attempts) {
  if (!element) return {};
  for (int attempt = 0; attempt < attempts; ++attempt) {
    CFTypeRef value = nullptr;
    const AXError code = HMLimitedCall(AXUIElementGetPid(element), [&] {
      return AXUIElementCopyAttributeValue(element, attribute, &value);
    });
    // Defensive: a failed call owns nothing, but never leak what came back.
    HMTypeRef owned = HMTypeRef::adopt(value);
    if (code == kAXErrorSuccess) return owned;
    if (code != kAXErrorCannotComplete) return {};
  }
  noteIncomplete(element);
  return {};
}

// The count is never reset here, so a rise between two calls means that some read of that process
// gave up in between.
uint64_t HMIncompleteReads(pid_t pid) {
  IncompleteReads& reads = incompleteReads();
  std::lock_guard lock(reads.mutex);
  auto it = reads.counts.find(pid);
  return it == reads.counts.end() ? 0 : it->second;
}

HMElementRef HMElementAttribute(AXUIElementRef element, std::string_view attribute) {
  HMTypeRef value = HMCopyAttribute(element, attribute);
  if (!HMIsElement(value.get())) return {};
  // The element needs a reference of its own, because value gives up its reference on return.
  return HMElementRef::retain(reinterpret_cast<AXUIElementRef>(value.get()));
}

std::vector<HMElementRef> HMElementListAttribute(AXUIElementRef element, std::string_view attribute,
                                                 int attempts) {
  return HMElementsFromValue(HMCopyAttribute(element, attribute, attempts).get());
}

// Entries that are not elements are left out, so the result can be shorter than the array and its
// positions need not match. Each element is retained, as the array may be released right after.
std::vector<HMElementRef> HMElementsFromValue(CFTypeRef value) {
  std::vector<HMElementRef> elements;
  if (!value || CFGetTypeID(value) != CFArrayGetTypeID()) return elements;
  const auto array = reinterpret_cast<CFArrayRef>(value);
  const CFIndex count = CFArrayGetCount(array);
  elements.reserve(static_cast<size_t>(count));
  for (CFIndex i = 0; i < count; ++i) {
    CFTypeRef entry = CFArrayGetValueAtIndex(array, i);
    if (HMIsElement(entry)) elements.push_back(HMElementRef::retain(reinterpret_cast<AXUIElementRef>(entry)));
  }
  return elements;
}

// The result has one place per requested attribute, in the same order, and a place without a value
// stays empty. That holds on failure too, so callers can index it without checking its size; code
// tells whether the call as a whole succeeded.
std::vector<HMTypeRef> HMCopyAttributes(AXUIElementRef element, std::span<const std::string_view> attributes,
                                        int attempts, AXError* code) {
  std::vector<HMTypeRef> values(attributes.size());
  // This is what code reports for a null element, for which the loop doesn't run.
  AXError result = kAXErrorIllegalArgument;
  HMArrayRef owned;
  for (int attempt = 0; element && attempt < attempts; ++attempt) {
    CFArrayRef list = nullptr;
    result = HMLimitedCall(AXUIElementGetPid(element), [&] {
      return AXUIElementCopyMultipleAttributeValues(element, attributes, 0, &list);
    });
    owned = HMArrayRef::adopt(list);
    if (result != kAXErrorCannotComplete) break;
  }
  if (code) *code = result;
  if (result == kAXErrorCannotComplete) noteIncomplete(element);
  if (result != kAXErrorSuccess || !owned) return values;
  const CFArrayRef list = owned.get();
  bool incomplete = false;
  // The smaller of the two sizes bounds the loop, so a list of unexpected length overruns neither
  // side.
  for (CFIndex i = 0, n = std::min<CFIndex>(CFArrayGetCount(list), static_cast<CFIndex>(values.size()));
       i < n; ++i) {
    CFTypeRef entry = CFArrayGetValueAtIndex(list, i);
    // An error in an entry's place is that attribute's no-value.
    if (entry && CFGetTypeID(entry) == AXValueGetTypeID() &&
        AXValueGetType(reinterpret_cast<AXValueRef>(entry)) == kAXValueAXErrorType) {
      int32_t entryCode = 0;
      AXValueGetValue(reinterpret_cast<AXValueRef>(entry), kAXValueAXErrorType, &entryCode);
      // A single unanswered attribute doesn't repeat the batch. It is remembered, and the whole
      // call adds one to the count however many entries were affected.
      incomplete = incomplete || entryCode == kAXErrorCannotComplete;
      continue;
    }
    if (!entry) continue;
    values[static_cast<size_t>(i)] = HMTypeRef::retain(entry);
  }
  if (incomplete) noteIncomplete(element);
  return values;
}

std::optional<std::string> HMStringAttribute(AXUIElementRef element, std::string_view attribute) {
  return HMStringFromValue(HMCopyAttribute(element, attribute).get());
}

// Booleans become "1" or "0" and whole numbers their decimal digits; types other than string,
// boolean and number give nullopt.
std::optional<std::string> HMStringFromValue(CFTypeRef value) {
  if (!value) return std::nullopt;
  CFTypeID type = CFGetTypeID(value);
  if (type == CFStringGetTypeID()) return CFStringGetUTF8(reinterpret_cast<CFStringRef>(value));
  if (type == CFBooleanGetTypeID())
    return std::string(CFBooleanGetValue(reinterpret_cast<CFBooleanRef>(value)) ? "1" : "0");
  if (type == CFNumberGetTypeID()) {
    auto number = reinterpret_cast<CFNumberRef>(value);
    if (!CFNumberIsFloatType(number)) {
      int64_t integer = 0;
      CFNumberGetValue(number, kCFNumberSInt64Type, &integer);
      return std::to_string(integer);
    }
    double real = 0;
    CFNumberGetValue(number, kCFNumberDoubleType, &real);
    // A whole float prints without a fraction, as the platform's description does.
    if (std::isfinite(real) && real == std::floor(real) && std::fabs(real) < 1e15)
      return std::to_string(static_cast<int64_t>(real));
    // The shortest text that reads back as the same number, as the
    // platform's number description gives it (0.1, not 0.10000000000000001).
    char text[32];
    // For 0.25 one digit gives "0.2", which reads back differently, and two give "0.25", which
    // ends the loop. Seventeen digits are enough for any finite double. A whole number from 1e15
    // up also comes here and prints as "1e+15".
    for (int precision = 1; precision <= 17; ++precision) {
      std::snprintf(text, sizeof text, "%.*g", precision, real);
      if (std::strtod(text, nullptr) == real) break;
    }
    return std::string(text);
  }
  return std::nullopt;
}

// An empty result can mean no actions or a failed read; lastCode holds the code of the last
// attempt to tell them apart.
std::vector<std::string> HMActionNames(AXUIElementRef element, int attempts, AXError* lastCode) {
  std::vector<std::string> names;
  if (lastCode) *lastCode = kAXErrorIllegalArgument;
  if (!element) return names;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    CFArrayRef list = nullptr;
    const AXError code =
        HMLimitedCall(AXUIElementGetPid(element), [&] { return AXUIElementCopyActionNames(element, &list); });
    if (lastCode) *lastCode = code;
    HMArrayRef owned = HMArrayRef::adopt(list);
    if (code == kAXErrorSuccess && owned) {
      for (CFIndex i = 0, n = CFArrayGetCount(list); i < n; ++i) {
        CFTypeRef entry = CFArrayGetValueAtIndex(list, i);
        // Entries that are not strings are skipped, so the cast below holds.
        if (entry && CFGetTypeID(entry) == CFStringGetTypeID())
          names.push_back(CFStringGetUTF8(reinterpret_cast<CFStringRef>(entry)));
      }
      return names;
    }
    if (code != kAXErrorCannotComplete) return names;
  }
  noteIncomplete(element);
  return names;
}

AXError HMPerformAction(AXUIElementRef element, std::string_view action) {
  if (!element) return kAXErrorIllegalArgument;
  // Sent once, unlike the reads: an action without an answer may still have been carried out, and
  // a repeat could perform it twice.
  return HMLimitedCall(AXUIElementGetPid(element), [&] { return AXUIElementPerformAction(element, action); });
}

namespace {

// Unpacks into a (0, 0) start; NaN in both components when there is no
// packed value of the wanted kind.
template <typename T>
T packedValue(CFTypeRef value, AXValueType kind) {
  if (!value || CFGetTypeID(value) != AXValueGetTypeID()) return T{kNaN, kNaN};
  auto packed = reinterpret_cast<AXValueRef>(value);
  // The kind must match T before the copy, because AXValueGetValue writes the packed struct
  // straight into result.
  if (AXValueGetType(packed) != kind) return T{kNaN, kNaN};
  T result{0.0, 0.0};
  AXValueGetValue(packed, kind, &result);
  return result;
}

}  // namespace

CGPoint HMPointFromValue(CFTypeRef value) { return packedValue<CGPoint>(value, kAXValueCGPointType); }

CGSize HMSizeFromValue(CFTypeRef value) { return packedValue<CGSize>(value, kAXValueCGSizeType); }

CGPoint HMPointAttribute(AXUIElementRef element, std::string_view attribute) {
  return HMPointFromValue(HMCopyAttribute(element, attribute).get());
}

CGSize HMSizeAttribute(AXUIElementRef element, std::string_view attribute) {
  return HMSizeFromValue(HMCopyAttribute(element, attribute).get());
}

// Position (10, 20) with size (300, 80) gives that rectangle; a NaN in either part, or a width or
// height of zero or less, gives CGRectNull. Callers thus have one value to test for "no usable
// frame".
CGRect HMFrameFromParts(CGPoint position, CGSize size) {
  if (std::isnan(position.x) || std::isnan(position.y) || std::isnan(size.width) || std::isnan(size.height))
    return CGRectNull;
  if (!(size.width > 0) || !(size.height > 0)) return CGRectNull;
  return CGRect{position, size};
}

// Position and size are separate reads, and if either one fails its NaN turns the whole frame into
// CGRectNull.
CGRect HMFrameForElement(AXUIElementRef element) {
  return HMFrameFromParts(HMPointAttribute(element, "AXPosition"), HMSizeAttribute(element, "AXSize"));
}

// False for null as well, so a true result is enough to cast the value to an element.
bool HMIsElement(CFTypeRef value) { return value && CFGetTypeID(value) == AXUIElementGetTypeID(); }

bool HMSameElement(AXUIElementRef a, AXUIElementRef b) {
  // Compares by CFEqual, not by address, since separate reads can hand out different references to
  // one element.
  return CFEqual(reinterpret_cast<CFTypeRef>(a), reinterpret_cast<CFTypeRef>(b));
}

// Asks for the role just to see how the element answers. Only kAXErrorInvalidUIElement, or a null
// element, counts as gone; success and other errors mean it is still there. When no attempt is
// answered the result is false too, so a busy process doesn't make its elements look removed.
bool HMElementIsGone(AXUIElementRef element, int attempts) {
  if (!element) return true;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    CFTypeRef value = nullptr;
    const AXError code = HMLimitedCall(
        AXUIElementGetPid(element), [&] { return AXUIElementCopyAttributeValue(element, "AXRole", &value); });
    // The copied role belongs to this call and is not needed.
    if (code == kAXErrorSuccess) CFRelease(value);
    if (code == kAXErrorInvalidUIElement) return true;
    if (code != kAXErrorCannotComplete) return false;
  }
  noteIncomplete(element);
  return false;
}
