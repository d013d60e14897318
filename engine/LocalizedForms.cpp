/*
 * Collects one key's texts across a table's languages into a lower-cased set; the path form reads
 * the table and hands it to the table form.
 */
#include "engine/LocalizedForms.h"

#include <optional>

#include "engine/TextMatching.h"
#include "platform/SystemFiles.h"

std::unordered_set<std::string> HMLocalizedForms(const std::string& path, const std::string& key,
                                                 const std::string& fallback) {
  const std::optional<HMTranslationTable> table = HMReadTranslationTable(HMSystemFilePath(path));
  return HMLocalizedForms(table ? &*table : nullptr, key, fallback);
}

std::unordered_set<std::string> HMLocalizedForms(const HMTranslationTable* table, const std::string& key,
                                                 const std::string& fallback) {
  std::unordered_set<std::string> forms{HMLowercase(fallback)};
  if (!table) return forms;
  for (const HMTranslationLanguage& language : *table) {
    const std::string* text = language.find(key);
    // Languages whose texts agree once lower-cased share one entry; a language without the key
    // adds nothing.
    if (text && !text->empty()) forms.insert(HMLowercase(*text));
  }
  return forms;
}
