// Text rules of the engine: full Unicode lower-casing independent of the
// locale, white-space compaction and plain substring matching. Lengths and
// cuts count UTF-16 code units, the unit the platform's texts are measured in.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

using HMWordList = std::span<const std::string_view>;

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
