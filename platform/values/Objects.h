// The object layout behind the opaque value types of platform/Accessibility.h,
// shared by every backend. Only the backends see it.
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

struct HMObject {
  explicit HMObject(CFTypeID t) : type(t) {}
  virtual ~HMObject() = default;
  const CFTypeID type;
  mutable std::atomic<long> refs{1};
};

struct HMStringObject : HMObject {
  explicit HMStringObject(std::string t) : HMObject(kHMTypeString), text(std::move(t)) {}
  const std::string text;
};

struct HMNumberObject : HMObject {
  HMNumberObject(bool isFloat, int64_t i, double d)
      : HMObject(kHMTypeNumber), isFloat(isFloat), integer(i), real(d) {}
  const bool isFloat;
  const int64_t integer;
  const double real;
};

struct HMBooleanObject : HMObject {
  explicit HMBooleanObject(bool v) : HMObject(kHMTypeBoolean), value(v) {}
  const bool value;
};

struct HMArrayObject : HMObject {
  explicit HMArrayObject(std::vector<CFTypeRef> v) : HMObject(kHMTypeArray), values(std::move(v)) {}
  ~HMArrayObject() override;
  const std::vector<CFTypeRef> values;
};

struct HMAXValueObject : HMObject {
  HMAXValueObject(AXValueType k, double a, double b)
      : HMObject(kHMTypeAXValue), kind(k), first(a), second(b) {}
  const AXValueType kind;
  const double first;
  const double second;
};

// Interned: one object per (pid, handle) while any reference lives. Handle 0
// is the application element.
struct HMElementObject : HMObject {
  HMElementObject(pid_t p, uint64_t h) : HMObject(kHMTypeElement), pid(p), handle(h) {}
  const pid_t pid;
  const uint64_t handle;
};

// What a backend keeps for one observer; the observer owns it, and its
// destructor is the backend's end of the observer.
struct HMObserverBackendState {
  virtual ~HMObserverBackendState() = default;
};

struct HMObserverObject : HMObject {
  explicit HMObserverObject(std::unique_ptr<HMObserverBackendState> s)
      : HMObject(kHMTypeObserver), state(std::move(s)) {}
  const std::unique_ptr<HMObserverBackendState> state;
};

// Returns the interned element with one new reference for the caller.
AXUIElementRef HMInternElement(pid_t pid, uint64_t handle);
// Called by CFRelease for elements: drops the entry with the last reference.
void HMReleaseElement(const HMElementObject* element);
