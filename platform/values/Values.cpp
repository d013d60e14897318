// The small value model: reference counting, texts, numbers, booleans,
// lists and packed points and sizes.
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

#include "platform/values/Objects.h"

const CGRect CGRectNull = {{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
                           {0.0, 0.0}};

// Only the origin decides: both coordinates must be positive infinity. An empty rectangle at a
// finite origin is not null.
bool CGRectIsNull(const CGRect& rect) {
  return std::isinf(rect.origin.x) && rect.origin.x > 0 && std::isinf(rect.origin.y) && rect.origin.y > 0;
}

// Gives back the references CFArrayCreate took, which may free nested arrays in turn.
HMArrayObject::~HMArrayObject() {
  for (CFTypeRef value : values) CFRelease(value);
}

CFTypeRef CFRetain(CFTypeRef value) {
  // Relaxed order is enough: the caller already holds a reference, so the object cannot be freed
  // meanwhile.
  if (value) value->refs.fetch_add(1, std::memory_order_relaxed);
  return value;
}

void CFRelease(CFTypeRef value) {
  if (!value) return;
  // The intern table keeps an uncounted pointer to each element, so an element's count must drop
  // under the table's lock, not here.
  if (value->type == kHMTypeElement) {
    HMReleaseElement(static_cast<const HMElementObject*>(value));
    return;
  }
  // fetch_sub returns the count before the decrement, so 1 means this was the last reference. The
  // acquire-release order makes other threads' earlier uses of the object happen before the
  // delete.
  if (value->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete value;
}

CFTypeID CFGetTypeID(CFTypeRef value) { return value ? value->type : 0; }

bool CFEqual(CFTypeRef a, CFTypeRef b) {
  if (a == b) return true;
  if (!a || !b || a->type != b->type) return false;
  switch (a->type) {
    case kHMTypeString:
      return static_cast<CFStringRef>(a)->text == static_cast<CFStringRef>(b)->text;
    case kHMTypeNumber: {
      auto x = static_cast<CFNumberRef>(a);
      auto y = static_cast<CFNumberRef>(b);
      // Two integers compare exactly. With a float on either side both compare as doubles, so 3
      // equals 3.0, and 9007199254740993 equals 9007199254740992.0 because the integer rounds.
      if (!x->isFloat && !y->isFloat) return x->integer == y->integer;
      return (x->isFloat ? x->real : double(x->integer)) == (y->isFloat ? y->real : double(y->integer));
    }
    case kHMTypeBoolean:
      return static_cast<CFBooleanRef>(a)->value == static_cast<CFBooleanRef>(b)->value;
    case kHMTypeArray: {
      auto& x = static_cast<CFArrayRef>(a)->values;
      auto& y = static_cast<CFArrayRef>(b)->values;
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (!CFEqual(x[i], y[i])) return false;
      return true;
    }
    case kHMTypeAXValue: {
      auto x = static_cast<AXValueRef>(a);
      auto y = static_cast<AXValueRef>(b);
      return x->kind == y->kind && x->first == y->first && x->second == y->second;
    }
    case kHMTypeElement: {
      auto x = static_cast<AXUIElementRef>(a);
      auto y = static_cast<AXUIElementRef>(b);
      return x->pid == y->pid && x->handle == y->handle;
    }
    // Observers are equal only to themselves, which the pointer test at the top has settled.
    default:
      return false;
  }
}

CFTypeID CFStringGetTypeID() { return kHMTypeString; }
CFTypeID CFNumberGetTypeID() { return kHMTypeNumber; }
CFTypeID CFBooleanGetTypeID() { return kHMTypeBoolean; }
CFTypeID CFArrayGetTypeID() { return kHMTypeArray; }
CFTypeID AXValueGetTypeID() { return kHMTypeAXValue; }
CFTypeID AXUIElementGetTypeID() { return kHMTypeElement; }
CFTypeID AXObserverGetTypeID() { return kHMTypeObserver; }

CFStringRef CFStringCreateWithUTF8(std::string_view text) { return new HMStringObject(std::string(text)); }

std::string CFStringGetUTF8(CFStringRef text) {
  if (!text || text->type != kHMTypeString) return {};
  return text->text;
}

CFNumberRef CFNumberCreateInt64(int64_t value) { return new HMNumberObject(false, value, double(value)); }
CFNumberRef CFNumberCreateDouble(double value) {
  return new HMNumberObject(true, static_cast<int64_t>(std::isfinite(value) ? value : 0), value);
}

bool CFNumberIsFloatType(CFNumberRef number) { return number && number->isFloat; }

// The result tells whether the value converted exactly, not whether out was written: an inexact
// conversion still stores its nearest attempt. Out stays untouched for a null or non-number object
// or an unlisted type.
bool CFNumberGetValue(CFNumberRef number, CFNumberType type, void* out) {
  if (!number || number->type != kHMTypeNumber || !out) return false;
  switch (type) {
    case kCFNumberDoubleType: {
      double v = number->isFloat ? number->real : double(number->integer);
      std::memcpy(out, &v, sizeof v);
      return !number->isFloat ? int64_t(v) == number->integer : true;
    }
    case kCFNumberSInt64Type: {
      int64_t v = number->integer;
      bool exact = true;
      if (number->isFloat) {
        double r = number->real;
        // The bounds are 2^63 and -2^63; the lower one fits in an int64_t, hence the strict test.
        // Values outside saturate, and NaN, failing r > 0, gives the minimum. In range, 2.5 stores
        // 2 and returns false.
        if (!std::isfinite(r) || r >= 9.2233720368547758e18 || r < -9.2233720368547758e18) {
          v = r > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
          exact = false;
        } else {
          v = int64_t(r);
          exact = double(v) == r;
        }
      }
      std::memcpy(out, &v, sizeof v);
      return exact;
    }
    case kCFNumberSInt32Type: {
      int64_t wide = 0;
      bool exact = CFNumberGetValue(number, kCFNumberSInt64Type, &wide);
      // Keeps the low 32 bits rather than saturating: 4294967297 stores 1 and returns false,
      // because widening 1 again does not give the original.
      int32_t v = static_cast<int32_t>(wide);
      std::memcpy(out, &v, sizeof v);
      return exact && int64_t(v) == wide;
    }
  }
  return false;
}

// Booleans are shared constants: two per process, never freed.
CFBooleanRef CFBooleanCreate(bool value) {
  static const HMBooleanObject* const kTrue = new HMBooleanObject(true);
  static const HMBooleanObject* const kFalse = new HMBooleanObject(false);
  CFBooleanRef b = value ? kTrue : kFalse;
  // The reference from construction stays with the static, so callers who balance their own never
  // bring the count to zero.
  CFRetain(b);
  return b;
}

bool CFBooleanGetValue(CFBooleanRef value) { return value && value->type == kHMTypeBoolean && value->value; }

CFArrayRef CFArrayCreate(const std::vector<CFTypeRef>& values) {
  // The array takes its own reference to each value; the caller keeps, and must still release, the
  // ones it had.
  for (CFTypeRef v : values) CFRetain(v);
  return new HMArrayObject(values);
}

CFIndex CFArrayGetCount(CFArrayRef array) {
  if (!array || array->type != kHMTypeArray) return 0;
  return static_cast<CFIndex>(array->values.size());
}

CFTypeRef CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
  if (!array || array->type != kHMTypeArray || index < 0 ||
      static_cast<size_t>(index) >= array->values.size())
    return nullptr;
  // The reference is borrowed from the array. A caller that needs the value after releasing the
  // array must retain it first.
  return array->values[static_cast<size_t>(index)];
}

AXValueRef AXValueCreatePoint(CGPoint point) {
  return new HMAXValueObject(kAXValueCGPointType, point.x, point.y);
}
AXValueRef AXValueCreateSize(CGSize size) {
  return new HMAXValueObject(kAXValueCGSizeType, size.width, size.height);
}

AXValueRef AXValueCreateAXError(int32_t code) {
  // A double holds every int32_t exactly, so AXValueGetValue gets the same code back.
  return new HMAXValueObject(kAXValueAXErrorType, static_cast<double>(code), 0);
}

AXValueType AXValueGetType(AXValueRef value) {
  if (!value || value->type != kHMTypeAXValue) return static_cast<AXValueType>(0);
  return value->kind;
}

bool AXValueGetValue(AXValueRef value, AXValueType type, void* out) {
  // The requested type must match the stored kind: a point cannot be read as a size, though both
  // hold two doubles. Out must have room for the type asked for.
  if (!value || value->type != kHMTypeAXValue || value->kind != type || !out) return false;
  if (type == kAXValueCGPointType) {
    CGPoint p{value->first, value->second};
    std::memcpy(out, &p, sizeof p);
  } else if (type == kAXValueAXErrorType) {
    const auto code = static_cast<int32_t>(value->first);
    std::memcpy(out, &code, sizeof code);
  } else {
    CGSize s{value->first, value->second};
    std::memcpy(out, &s, sizeof s);
  }
  return true;
}

// ---- element interning ----------------------------------------------------

namespace {

std::mutex& internMutex() {
  static std::mutex m;
  return m;
}

// Touch the table only while holding internMutex. The map is never destroyed, so elements released
// during process exit still find it.
std::map<std::pair<pid_t, uint64_t>, HMElementObject*>& internTable() {
  static auto* table = new std::map<std::pair<pid_t, uint64_t>, HMElementObject*>();
  return *table;
}

}  // namespace

AXUIElementRef HMInternElement(pid_t pid, uint64_t handle) {
  std::lock_guard lock(internMutex());
  auto& table = internTable();
  auto key = std::make_pair(pid, handle);
  if (auto it = table.find(key); it != table.end()) {
    // A listed element has at least one reference, since the last release removes the entry under
    // this same lock.
    it->second->refs.fetch_add(1, std::memory_order_relaxed);
    return it->second;
  }
  auto* element = new HMElementObject(pid, handle);
  table.emplace(key, element);
  return element;
}

// The decrement happens under the table lock, so a concurrent intern never
// revives an element that is being freed.
void HMReleaseElement(const HMElementObject* element) {
  std::lock_guard lock(internMutex());
  if (element->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // The entry must go before the lock is released, or a later intern would return a pointer to
  // freed memory. Its key is read from the element, so the erase also comes before the delete.
  internTable().erase(std::make_pair(element->pid, element->handle));
  delete element;
}

AXUIElementRef AXUIElementCreateApplication(pid_t pid) {
  // Pid 0 with handle 0 is the system-wide element, so it must not be handed out as an
  // application.
  if (pid <= 0) return nullptr;
  return HMInternElement(pid, 0);
}

// No process owns it: calls on it find no server.
AXUIElementRef AXUIElementCreateSystemWide() { return HMInternElement(0, 0); }

// The result is 0 for null, for other types and for the system-wide element alike.
pid_t AXUIElementGetPid(AXUIElementRef element) {
  return element && element->type == kHMTypeElement ? element->pid : 0;
}
