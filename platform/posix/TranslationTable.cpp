#include "platform/TranslationTable.h"

#include <cstdlib>

#include "platform/PropertyList.h"

const std::string* HMTranslationLanguage::find(const std::string& key) const {
  for (const auto& [name, value] : strings) {
    if (name == key) return &value;
  }
  return nullptr;
}

std::optional<HMTranslationTable> HMReadTranslationTable(const std::string& path) {
  HMPlist root = HMReadPropertyListFile(path, kHMTranslationTableSizeLimit);
  return HMTranslationTableFromPropertyList(root.get());
}

std::optional<HMTranslationTable> HMTranslationTableFromPropertyList(plist_t root) {
  if (!root || plist_get_node_type(root) != PLIST_DICT) return std::nullopt;
  HMTranslationTable table;
  plist_dict_iter languages = nullptr;
  plist_dict_new_iter(root, &languages);
  if (!languages) return table;
  for (;;) {
    char* identifier = nullptr;
    plist_t strings = nullptr;
    plist_dict_next_item(root, languages, &identifier, &strings);
    if (!strings) {
      std::free(identifier);
      break;
    }
    if (plist_get_node_type(strings) == PLIST_DICT) {
      HMTranslationLanguage language{identifier ? identifier : "", {}};
      plist_dict_iter entries = nullptr;
      plist_dict_new_iter(strings, &entries);
      for (; entries;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(strings, entries, &key, &value);
        if (!value) {
          std::free(key);
          break;
        }
        if (std::optional<std::string> text = HMPlistString(value); text && key) {
          language.strings.emplace_back(key, std::move(*text));
        }
        std::free(key);
      }
      std::free(entries);
      table.push_back(std::move(language));
    }
    std::free(identifier);
  }
  std::free(languages);
  return table;
}

bool HMWriteTranslationTable(const std::string& path, const HMTranslationTable& table) {
  HMPlist root(plist_new_dict());
  for (const HMTranslationLanguage& language : table) {
    plist_t strings = plist_new_dict();
    for (const auto& [key, value] : language.strings) {
      plist_dict_set_item(strings, key.c_str(), plist_new_string(value.c_str()));
    }
    plist_dict_set_item(root.get(), language.identifier.c_str(), strings);
  }
  return HMWritePropertyListFileAtomically(path, root.get());
}
