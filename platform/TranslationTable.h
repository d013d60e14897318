// The system's translation tables (.loctable): a property list, XML or
// binary, whose top level maps language identifiers to dictionaries of
// translated strings.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <plist/plist.h>

// One language of a table: its identifier and its string entries, in the
// file's order. Entries whose value is not a string are left out.
struct HMTranslationLanguage {
  std::string identifier;
  std::vector<std::pair<std::string, std::string>> strings;

  // The entry for key, or none.
  const std::string* find(const std::string& key) const;
};

// The languages of a table, in the file's order; top-level entries that are
// not dictionaries are left out.
using HMTranslationTable = std::vector<HMTranslationLanguage>;

// The table at path as given (no root lookup); none when the file cannot be
// read, is not a property list or its top level is not a dictionary.
std::optional<HMTranslationTable> HMReadTranslationTable(const std::string& path);

// The table a parsed property list holds; none when its top level is not a
// dictionary.
std::optional<HMTranslationTable> HMTranslationTableFromPropertyList(plist_t root);

// Writes table as an XML property list, atomically; false when it cannot.
[[nodiscard]] bool HMWriteTranslationTable(const std::string& path, const HMTranslationTable& table);
