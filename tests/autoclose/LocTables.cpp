/*
 * Turns lists of language entries into property list files on disk and uses that to lay out the
 * two tables for the built-in rule. WriteLocTable builds one libplist tree, serializes it as XML
 * or binary and writes it under freshly created directories. InstallShortcutsTables calls it twice
 * with fixed data that mixes usable translations with entries of the wrong shape.
 */
#include "tests/autoclose/LocTables.h"

#include <plist/plist.h>

#include <filesystem>
#include <fstream>

namespace hmtest {

void WriteLocTable(const std::string& path, const std::vector<LocEntry>& entries, PlistForm form) {
  plist_t root = plist_new_dict();
  for (const LocEntry& entry : entries) {
    // The marker counts only as the sole pair: {"LocProvenance", {{"<string>", "not a table"}}}
    // becomes the string "not a table" directly under the root, with no inner dictionary.
    if (entry.strings.size() == 1 && entry.strings[0].first == "<string>") {
      plist_dict_set_item(root, entry.language.c_str(), plist_new_string(entry.strings[0].second.c_str()));
      continue;
    }
    plist_t table = plist_new_dict();
    for (const auto& [key, value] : entry.strings) {
      // The new node belongs to the table once it is set, so it is not freed here.
      plist_t node = value == "<int>" ? plist_new_uint(5) : plist_new_string(value.c_str());
      plist_dict_set_item(table, key.c_str(), node);
    }
    plist_dict_set_item(root, entry.language.c_str(), table);
  }
  char* data = nullptr;
  uint32_t length = 0;
  if (form == PlistForm::xml) {
    plist_to_xml(root, &data, &length);
  } else {
    plist_to_bin(root, &data, &length);
  }
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The explicit length matters because a binary plist can hold zero bytes. The temporary stream
  // closes at the end of the statement.
  std::ofstream(path, std::ios::binary).write(data, length);
  if (form == PlistForm::xml) {
    plist_to_xml_free(data);
  } else {
    plist_to_bin_free(data);
  }
  // Frees the nested tables and strings along with the root.
  plist_free(root);
}

void InstallShortcutsTables(const std::string& root, PlistForm shortcutsForm, PlistForm voiceShortcutsForm) {
  const std::string name = "CFBundleDisplayName";
  const std::string phrase = "Running your automation";
  // English carries the same name under two keys, yet RulesOnceTest expects four app names, one
  // per language.
  WriteLocTable(root + "/System/Applications/Shortcuts.app/Contents/Resources/InfoPlist.loctable",
                {{"en", {{name, "Shortcuts"}, {"CFBundleName", "Shortcuts"}}},
                 {"de", {{name, "Kurzbefehle"}}},
                 {"ja", {{name, "ショートカット"}}},
                 {"tr", {{name, "Kestirmeler"}}},
                 {"LocProvenance", {{"<string>", "not a table"}}}},
                shortcutsForm);
  // The French text is empty and the "xx" value is an integer, so two of the six languages hold no
  // usable phrase.
  WriteLocTable(root +
                    "/System/Library/PrivateFrameworks/VoiceShortcuts.framework/Versions/A/"
                    "Resources/Localizable.loctable",
                {{"en", {{phrase, "Running your automation"}}},
                 {"de", {{phrase, "Deine Automation wird ausgeführt"}}},
                 {"ja", {{phrase, "オートメーションを実行中"}}},
                 {"tr", {{phrase, "İş Akışınız Çalıştırılıyor"}}},
                 {"fr", {{phrase, ""}}},
                 {"xx", {{phrase, "<int>"}}}},
                voiceShortcutsForm);
}

}  // namespace hmtest
