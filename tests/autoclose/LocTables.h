// Translation tables for the tests, written with libplist the way the system
// ships them: a dictionary of language dictionaries.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace hmtest {

enum class PlistForm { xml, binary };

// One language entry; a value of "<int>" is written as an integer and a
// language with the key "<string>" as a bare string instead of a dictionary,
// so tables can hold the entries a reader must skip.
struct LocEntry {
  std::string language;
  std::vector<std::pair<std::string, std::string>> strings;
};

// Writes the table to path (parent directories created).
void WriteLocTable(const std::string& path, const std::vector<LocEntry>& entries, PlistForm form);

// Installs the two system tables the built-in rule reads under root.
void InstallShortcutsTables(const std::string& root, PlistForm shortcutsForm, PlistForm voiceShortcutsForm);

}  // namespace hmtest
