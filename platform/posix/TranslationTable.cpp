/*
 * Converts between a property list and an in-memory table that lists languages, each with its key
 * and text pairs. Reading goes from file to parsed root to table, and the root is freed once the
 * table has its own strings. Writing builds a new dictionary tree and passes it to the atomic file
 * writer.
 */
#include "platform/TranslationTable.h"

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
  // The file reader's result arrives here unchecked, so a null root ends as nullopt too.
  if (!root || plist_get_node_type(root) != PLIST_DICT) return std::nullopt;
  HMTranslationTable table;
  HMPlistForEachEntry(root, [&](const std::string& identifier, plist_t strings) {
    // A malformed language is skipped without failing the rest of the table.
    if (plist_get_node_type(strings) != PLIST_DICT) return;
    HMTranslationLanguage language{identifier, {}};
    HMPlistForEachEntry(strings, [&](const std::string& key, plist_t value) {
      if (std::optional<std::string> text = HMPlistString(value))
        language.strings.emplace_back(key, std::move(*text));
    });
    table.push_back(std::move(language));
  });
  return table;
}

bool HMWriteTranslationTable(const std::string& path, const HMTranslationTable& table) {
  HMPlist root(plist_new_dict());
  for (const HMTranslationLanguage& language : table) {
    plist_t strings = plist_new_dict();
    for (const auto& [key, value] : language.strings) {
      // The dictionary takes ownership of the new node, so freeing the root frees the whole tree.
      plist_dict_set_item(strings, key.c_str(), plist_new_string(value.c_str()));
    }
    plist_dict_set_item(root.get(), language.identifier.c_str(), strings);
  }
  return HMWritePropertyListFileAtomically(path, root.get());
}
