// printf-style formatting with %@ for a text argument, type-checked at the
// point of use: HMFormat("pid=%d name=%@", pid, name).
//
// Each conversion takes the next argument. %@ takes anything text-like
// (std::string, std::string_view, const char*; a null const char* prints
// "(null)"). Numeric conversions (%d %i %u %ld %lu %lld %x %f %.3f %02ld ...)
// take any arithmetic argument and convert it to the type the conversion
// names, so %ld always prints a 64-bit value. %s takes text like %@. %% prints
// a percent sign. Missing arguments print nothing; extra ones are ignored.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace hm_format_detail {

using Arg = std::variant<std::string_view, int64_t, uint64_t, double>;

template <typename T>
Arg toArg(const T& value) {
  using D = std::decay_t<T>;
  if constexpr (std::is_array_v<T>) {
    return std::string_view(value);  // a char buffer or literal: up to its NUL
  } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
    return std::string_view(value);
  } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
    return value ? std::string_view(value) : std::string_view("(null)");
  } else if constexpr (std::is_same_v<D, bool>) {
    return static_cast<int64_t>(value ? 1 : 0);
  } else if constexpr (std::is_floating_point_v<D>) {
    return static_cast<double>(value);
  } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
    return static_cast<int64_t>(value);
  } else if constexpr (std::is_integral_v<D>) {
    return static_cast<uint64_t>(value);
  } else if constexpr (std::is_enum_v<D>) {
    return static_cast<int64_t>(value);
  } else {
    static_assert(sizeof(D) == 0, "HMFormat: unsupported argument type");
  }
}

std::string formatArgs(std::string_view format, const std::vector<Arg>& args);

}  // namespace hm_format_detail

template <typename... Args>
std::string HMFormat(std::string_view format, const Args&... args) {
  std::vector<hm_format_detail::Arg> list;
  list.reserve(sizeof...(Args));
  (list.push_back(hm_format_detail::toArg(args)), ...);
  return hm_format_detail::formatArgs(format, list);
}
