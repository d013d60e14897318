/*
 * Normalizes, searches and cuts UTF-8 text. Compaction and cutting walk the text with
 * HMForEachCodePoint and copy the original bytes, so nothing is re-encoded; the word search
 * lower-cases the whole text through ICU first and then compares bytes.
 */
#include "engine/TextMatching.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

namespace {

bool isSpace(UChar32 c) {
  if ((c >= 9 && c <= 13) || c == 0x85) return true;
  const int8_t type = u_charType(c);
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

size_t utf16Width(UChar32 c) { return c > 0xFFFF ? 2 : 1; }

}  // namespace

std::string HMLowercase(std::string_view text) {
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale: no Turkish or Lithuanian rules, whatever LANG says.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string HMCompactSnapshot(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pendingBlank = false;
  HMForEachCodePoint(text, [&](size_t start, size_t end, UChar32 c) {
    if (c >= 0 && isSpace(c)) {
      // While out is empty the blanks are leading and none is owed. A trailing run sets the flag,
      // but no later character writes it out.
      pendingBlank = !out.empty();
      return true;
    }
    if (pendingBlank) out.push_back(' ');
    pendingBlank = false;
    out.append(text.substr(start, end - start));
    return true;
  });
  return out;
}

bool HMStringContainsAny(std::string_view text, HMWordList words) {
  const std::string lower = HMLowercase(text);
  for (std::string_view word : words) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string HMUTF16Prefix(std::string_view text, size_t maxUnits) {
  size_t units = 0;
  size_t cut = text.size();
  HMForEachCodePoint(text, [&](size_t start, size_t, UChar32 c) {
    // With maxUnits 3 and two letters before an emoji, units is 2 and 2 + 2 exceeds 3, so the cut
    // falls before the emoji.
    if (units + utf16Width(c) > maxUnits) {
      cut = start;  // never splits a surrogate pair
      return false;
    }
    units += utf16Width(c);
    return true;
  });
  return std::string(text.substr(0, cut));
}
