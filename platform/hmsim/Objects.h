// The object layout behind the opaque value types of platform/Accessibility.h.
// Only the client library sees it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/Accessibility.h"

enum HMTypeCode : CFTypeID {
  kHMTypeString = 7,
  kHMTypeNumber = 22,
  kHMTypeBoolean = 21,
  kHMTypeArray = 19,
  kHMTypeAXValue = 61,
  kHMTypeElement = 62,
  kHMTypeObserver = 63,
};

struct __HMObject {
  explicit __HMObject(CFTypeID t) : type(t) {}
  virtual ~__HMObject() = default;
  const CFTypeID type;
  mutable std::atomic<long> refs{1};
};

struct __CFString : __HMObject {
  explicit __CFString(std::string t) : __HMObject(kHMTypeString), text(std::move(t)) {}
  const std::string text;
};

struct __CFNumber : __HMObject {
  __CFNumber(bool isFloat, int64_t i, double d)
      : __HMObject(kHMTypeNumber), isFloat(isFloat), integer(i), real(d) {}
  const bool isFloat;
  const int64_t integer;
  const double real;
};

struct __CFBoolean : __HMObject {
  explicit __CFBoolean(bool v) : __HMObject(kHMTypeBoolean), value(v) {}
  const bool value;
};

struct __CFArray : __HMObject {
  explicit __CFArray(std::vector<CFTypeRef> v) : __HMObject(kHMTypeArray), values(std::move(v)) {}
  ~__CFArray() override;
  const std::vector<CFTypeRef> values;
};

struct __AXValue : __HMObject {
  __AXValue(AXValueType k, double a, double b) : __HMObject(kHMTypeAXValue), kind(k), first(a), second(b) {}
  const AXValueType kind;
  const double first;
  const double second;
};

// Interned: one object per (pid, handle) while any reference lives. Handle 0
// is the application element.
struct __AXUIElement : __HMObject {
  __AXUIElement(pid_t p, uint64_t h) : __HMObject(kHMTypeElement), pid(p), handle(h) {}
  const pid_t pid;
  const uint64_t handle;
};

struct HMObserverState;
namespace hmdesktop {
struct ObserverHandle;
}
// The simulated system's observers keep state; the desktop's keep desktop.
struct __AXObserver : __HMObject {
  explicit __AXObserver(std::shared_ptr<HMObserverState> s);
  explicit __AXObserver(std::shared_ptr<hmdesktop::ObserverHandle> d)
      : __HMObject(kHMTypeObserver), desktop(std::move(d)) {}
  ~__AXObserver() override;
  std::shared_ptr<HMObserverState> state;
  std::shared_ptr<hmdesktop::ObserverHandle> desktop;
};

// Returns the interned element with one new reference for the caller.
AXUIElementRef HMInternElement(pid_t pid, uint64_t handle);
// Called by CFRelease for elements: drops the entry with the last reference.
void HMReleaseElement(const __AXUIElement* element);
