// A translation table with many languages, each with its own word for every
// key Notification Center's strings have: what a huge (or hostile) system
// table holds, for the tests and the words benchmark.
#pragma once

#include <cstddef>
#include <string>

#include "platform/NotificationCenterStrings.h"
#include "platform/TranslationTable.h"

namespace hmtest {

// Letters of a few scripts, two bytes each in UTF-8 (Cyrillic), so that the
// words are neither English nor built-in ones.
inline std::string ManyLanguagesWord(size_t n) {
  std::string word;
  do {
    const unsigned letter = 0x430 + static_cast<unsigned>(n % 32);
    word += static_cast<char>(0xC0 | (letter >> 6));
    word += static_cast<char>(0x80 | (letter & 0x3F));
    n /= 32;
  } while (n > 0);
  return word;
}

// Languages until the table's XML form is about bytes long.
inline HMTranslationTable ManyLanguagesTable(size_t bytes) {
  HMTranslationTable table;
  size_t written = 0;
  size_t n = 1000;
  for (size_t language = 0; written < bytes; ++language) {
    HMTranslationLanguage entry{"x" + std::to_string(language), {}};
    written += 2 * entry.identifier.size() + 30;
    for (std::string_view key : kHMNotificationCenterKeys) {
      std::string text = ManyLanguagesWord(n) + ManyLanguagesWord(n + 1);
      n += 2;
      written += 2 * key.size() + text.size() + 40;
      entry.strings.emplace_back(std::string(key), std::move(text));
    }
    table.push_back(std::move(entry));
  }
  return table;
}

}  // namespace hmtest
