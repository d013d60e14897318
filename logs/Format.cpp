/*
 * Expands a printf-style format against arguments that carry their own type. formatArgs scans the
 * format once, copies plain text and pairs each conversion with the next argument, then builds a
 * small pattern whose length modifier fits the widened value and hands it to snprintf through
 * appendPrintf. The as... helpers first turn whatever the argument holds into the type that
 * pattern names, so a mismatch converts the value instead of misreading the varargs.
 */
#include "logs/Format.h"

#include <cstring>

namespace hm_format_detail {
namespace {

// A double loses its fraction toward zero, so 3.9 gives 3; text gives 0.
int64_t asSigned(const Arg& arg) {
  if (auto* v = std::get_if<int64_t>(&arg)) return *v;
  if (auto* v = std::get_if<uint64_t>(&arg)) return static_cast<int64_t>(*v);
  if (auto* v = std::get_if<double>(&arg)) return static_cast<int64_t>(*v);
  return 0;
}

// A negative integer wraps modulo 2^64: -1 under %x prints ffffffffffffffff.
uint64_t asUnsigned(const Arg& arg) {
  if (auto* v = std::get_if<uint64_t>(&arg)) return *v;
  if (auto* v = std::get_if<int64_t>(&arg)) return static_cast<uint64_t>(*v);
  if (auto* v = std::get_if<double>(&arg)) return static_cast<uint64_t>(*v);
  return 0;
}

double asDouble(const Arg& arg) {
  if (auto* v = std::get_if<double>(&arg)) return *v;
  if (auto* v = std::get_if<int64_t>(&arg)) return static_cast<double>(*v);
  if (auto* v = std::get_if<uint64_t>(&arg)) return static_cast<double>(*v);
  return 0;
}

// T must be the type the pattern names after promotion, as varargs convert nothing further.
template <typename T>
void appendPrintf(std::string& out, const std::string& pattern, T value) {
  char small[128];
  int n = std::snprintf(small, sizeof small, pattern.c_str(), value);
  if (n < 0) return;
  // snprintf returns the full length without the NUL: 127 characters fit the buffer, 128 need the
  // second, exactly sized pass.
  if (static_cast<size_t>(n) < sizeof small) {
    out.append(small, n);
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), pattern.c_str(), value);
  out.append(big.data(), n);
}

void appendText(std::string& out, const std::string& flags, const Arg& arg) {
  std::string text;
  if (auto* v = std::get_if<std::string_view>(&arg)) {
    text.assign(v->data(), v->size());
  } else if (auto* i = std::get_if<int64_t>(&arg)) {
    text = std::to_string(*i);
  } else if (auto* u = std::get_if<uint64_t>(&arg)) {
    text = std::to_string(*u);
  } else if (auto* d = std::get_if<double>(&arg)) {
    text = std::to_string(*d);
  }
  if (flags.empty()) {
    out += text;  // the common case keeps embedded NULs and long texts intact
  } else {
    appendPrintf(out, "%" + flags + "s", text.c_str());
  }
}

}  // namespace

std::string formatArgs(std::string_view format, const std::vector<Arg>& args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    size_t start = i + 1;
    size_t j = start;
    while (j < format.size() && std::strchr("-+ #0", format[j])) ++j;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
    if (j < format.size() && format[j] == '.') {
      ++j;
      while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
    }
    // Flags, width and precision are kept as written, the length letters are dropped: "%02ld"
    // leaves "02" here and becomes "%02lld" below.
    std::string flags(format.substr(start, j - start));
    while (j < format.size() && std::strchr("hlLqjzt", format[j])) ++j;  // lengths: the argument decides
    // The format ended inside a conversion: the piece from its % on stays as text, so "50%" prints
    // unchanged.
    if (j >= format.size()) {
      out.append(format.substr(i));
      break;
    }
    char conversion = format[j];
    i = j;
    if (conversion == '%') {
      out += '%';
      continue;
    }
    if (next >= args.size()) continue;
    const Arg& arg = args[next++];
    switch (conversion) {
      case '@':
      case 's':
        appendText(out, flags, arg);
        break;
      case 'd':
      case 'i':
        appendPrintf(out, "%" + flags + "lld", static_cast<long long>(asSigned(arg)));
        break;
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        appendPrintf(out, "%" + flags + "ll" + conversion, static_cast<unsigned long long>(asUnsigned(arg)));
        break;
      case 'c':
        appendPrintf(out, "%" + flags + "c", static_cast<int>(asSigned(arg)));
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        appendPrintf(out, "%" + flags + conversion, asDouble(arg));
        break;
      default:
        // Copies from the % through the unknown letter: in "%5q" start is 1 and j is 2, so three
        // characters. The argument counts as used all the same.
        out.append(format.substr(start - 1, j - start + 2));
        break;
    }
  }
  return out;
}

}  // namespace hm_format_detail
