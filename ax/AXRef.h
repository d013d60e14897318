// RAII ownership of platform values: HMRef releases what it holds.
#pragma once

#include <utility>

#include "ax/AXInterface.h"

template <typename T>
class HMRef {
 public:
  HMRef() = default;
  // Takes over a reference the caller owns (the result of a Create or Copy).
  static HMRef adopt(T value) { return HMRef(value); }
  // Takes a new reference to a value the caller does not own.
  static HMRef retain(T value) {
    if (value) CFRetain(reinterpret_cast<CFTypeRef>(value));
    return HMRef(value);
  }
  HMRef(const HMRef& other) : value_(other.value_) {
    if (value_) CFRetain(reinterpret_cast<CFTypeRef>(value_));
  }
  HMRef(HMRef&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  HMRef& operator=(HMRef other) noexcept {
    std::swap(value_, other.value_);
    return *this;
  }
  ~HMRef() {
    if (value_) CFRelease(reinterpret_cast<CFTypeRef>(value_));
  }

  T get() const { return value_; }
  explicit operator bool() const { return value_ != nullptr; }
  // Gives up ownership without releasing.
  T release() { return std::exchange(value_, nullptr); }
  // For out parameters: releases the held value and returns a slot to fill.
  T* out() {
    *this = HMRef();
    return &value_;
  }

 private:
  explicit HMRef(T value) : value_(value) {}
  T value_ = nullptr;
};

using HMTypeRef = HMRef<CFTypeRef>;
using HMElementRef = HMRef<AXUIElementRef>;
using HMArrayRef = HMRef<CFArrayRef>;
