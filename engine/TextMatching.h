// Text rules of the engine: full Unicode lower-casing independent of the
// locale, white-space compaction and plain substring matching. Lengths and
// cuts count UTF-16 code units, the unit the platform's texts are measured in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <unicode/utf8.h>

using HMWordList = std::span<const std::string_view>;

// Calls visit(start, end, codePoint) for each code point of the UTF-8 text,
// in order, until visit returns false; invalid bytes come as negative values.
template <typename Visit>
void HMForEachCodePoint(std::string_view text, Visit visit) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t n = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < n;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (!visit(static_cast<size_t>(start), static_cast<size_t>(i), c)) return;
  }
}

// Full Unicode lower-case mapping (root locale) of UTF-8 text.
std::string HMLowercase(std::string_view text);

// Every run of white space (Zs, Zl, Zp, U+0009..U+000D, U+0085) becomes one
// blank; leading and trailing white space is removed.
std::string HMCompactSnapshot(std::string_view text);

// True at the first word that occurs in the lower-cased text as a plain
// substring. The words are already lower case.
bool HMStringContainsAny(std::string_view text, HMWordList words);

// The first maxUnits UTF-16 code units. A surrogate pair that the cut would
// split is left out whole: UTF-8 cannot carry half of one.
std::string HMUTF16Prefix(std::string_view text, size_t maxUnits);
