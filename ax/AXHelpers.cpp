#include "ax/AXHelpers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "logs/Log.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const char* boolText(bool value) { return value ? "true" : "false"; }

}  // namespace

bool HMIsAccessibilityTrusted(bool prompt) { return AXIsProcessTrustedWithOptions(prompt); }

int HMRequestAccessibility(bool prompt) {
  bool trusted = HMIsAccessibilityTrusted(prompt);
  HMAppendLog("requestAccessibility trusted=%@ %@", boolText(trusted), HMLaunchContextSummary());
  HMAppendDiagnostics("requestAccessibility trusted=%@ prompt=%@ %@", boolText(trusted),
                      boolText(prompt), HMLaunchContextSummary());
  return trusted ? 0 : 1;
}

HMTypeRef HMCopyAttribute(AXUIElementRef element, std::string_view attribute) {
  if (!element) return {};
  CFTypeRef value = nullptr;
  AXError code = AXUIElementCopyAttributeValue(element, attribute, &value);
  if (code != kAXErrorSuccess) {
    // Defensive: a failed call owns nothing, but never leak what came back.
    if (value) CFRelease(value);
    return {};
  }
  return HMTypeRef::adopt(value);
}

std::optional<std::string> HMStringAttribute(AXUIElementRef element, std::string_view attribute) {
  HMTypeRef value = HMCopyAttribute(element, attribute);
  if (!value) return std::nullopt;
  CFTypeID type = CFGetTypeID(value.get());
  if (type == CFStringGetTypeID()) return CFStringGetUTF8(reinterpret_cast<CFStringRef>(value.get()));
  if (type == CFBooleanGetTypeID())
    return std::string(CFBooleanGetValue(reinterpret_cast<CFBooleanRef>(value.get())) ? "1" : "0");
  if (type == CFNumberGetTypeID()) {
    auto number = reinterpret_cast<CFNumberRef>(value.get());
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
    for (int precision = 1; precision <= 17; ++precision) {
      std::snprintf(text, sizeof text, "%.*g", precision, real);
      if (std::strtod(text, nullptr) == real) break;
    }
    return std::string(text);
  }
  return std::nullopt;
}

std::vector<std::string> HMActionNames(AXUIElementRef element) {
  std::vector<std::string> names;
  if (!element) return names;
  CFArrayRef list = nullptr;
  AXError code = AXUIElementCopyActionNames(element, &list);
  HMArrayRef owned = HMArrayRef::adopt(list);
  if (code != kAXErrorSuccess || !owned) return names;
  for (CFIndex i = 0, n = CFArrayGetCount(list); i < n; ++i) {
    CFTypeRef entry = CFArrayGetValueAtIndex(list, i);
    if (CFGetTypeID(entry) == CFStringGetTypeID())
      names.push_back(CFStringGetUTF8(reinterpret_cast<CFStringRef>(entry)));
  }
  return names;
}

namespace {

// Unpacks into a (0, 0) start; NaN in both components when there is no
// packed value of the wanted kind.
template <typename T>
T packedAttribute(AXUIElementRef element, std::string_view attribute, AXValueType kind) {
  HMTypeRef value = HMCopyAttribute(element, attribute);
  if (!value || CFGetTypeID(value.get()) != AXValueGetTypeID()) return T{kNaN, kNaN};
  auto packed = reinterpret_cast<AXValueRef>(value.get());
  if (AXValueGetType(packed) != kind) return T{kNaN, kNaN};
  T result{0.0, 0.0};
  AXValueGetValue(packed, kind, &result);
  return result;
}

}  // namespace

CGPoint HMPointAttribute(AXUIElementRef element, std::string_view attribute) {
  return packedAttribute<CGPoint>(element, attribute, kAXValueCGPointType);
}

CGSize HMSizeAttribute(AXUIElementRef element, std::string_view attribute) {
  return packedAttribute<CGSize>(element, attribute, kAXValueCGSizeType);
}

CGRect HMFrameForElement(AXUIElementRef element) {
  CGPoint position = HMPointAttribute(element, "AXPosition");
  CGSize size = HMSizeAttribute(element, "AXSize");
  if (std::isnan(position.x) || std::isnan(position.y) || std::isnan(size.width) ||
      std::isnan(size.height))
    return CGRectNull;
  if (!(size.width > 0) || !(size.height > 0)) return CGRectNull;
  return CGRect{position, size};
}

bool HMIsElement(CFTypeRef value) {
  return value && CFGetTypeID(value) == AXUIElementGetTypeID();
}
