/*
 * Finds the words for a language by laying a translation table file over built-in strings.
 * Installing writes the built-in table where no file exists; a lookup picks one language entry of
 * that file, asks it for each known key and fills gaps from the built-in language. The result is a
 * plain map, and a key found in neither source comes back as itself.
 */
#include "simulator/ProfileWords.h"

#include <sys/stat.h>

#include <optional>

#include "platform/NotificationCenterStrings.h"
#include "platform/TranslationTable.h"
#include "platform/hmsim/SimRoot.h"

namespace {

// Makes "pt-BR" and "pt_BR" compare equal; letter case still matters.
std::string normalized(std::string_view language) {
  std::string out(language);
  for (char& c : out) {
    if (c == '-') c = '_';
  }
  return out;
}

// The table's entry for the language itself, else for its language part.
const HMTranslationLanguage* tableLanguage(const HMTranslationTable& table, const std::string& language) {
  const std::string wanted = normalized(language);
  // For "pt-BR" this is "pt"; without an underscore it is the whole name. An exact entry wins even
  // when it comes after the base one.
  const std::string base = wanted.substr(0, wanted.find('_'));
  const HMTranslationLanguage* fallback = nullptr;
  for (const HMTranslationLanguage& entry : table) {
    const std::string identifier = normalized(entry.identifier);
    if (identifier == wanted) return &entry;
    if (identifier == base && !fallback) fallback = &entry;
  }
  return fallback;
}

}  // namespace

std::string HMProfileWords::text(std::string_view key) const {
  auto it = strings_.find(key);
  return it == strings_.end() ? std::string(key) : it->second;
}

std::string HMProfileTablePath() { return HMSimPath(std::string(kHMNotificationCenterTable).substr(1)); }

bool HMInstallProfileTable() {
  const std::string path = HMProfileTablePath();
  struct stat info {};
  // lstat does not follow links, so even a dangling symbolic link counts as a table already there.
  if (::lstat(path.c_str(), &info) == 0) return true;
  return HMMakeSimDirectory() && HMMakePrivateDirectory(path.substr(0, path.rfind('/')), 0755) &&
         HMWriteTranslationTable(path, HMBuiltInNotificationCenterTable());
}

HMProfileWords HMProfileWordsFor(const std::string& language) {
  const std::optional<HMTranslationTable> table = HMReadTranslationTable(HMProfileTablePath());
  const HMTranslationLanguage* fromTable = table ? tableLanguage(*table, language) : nullptr;
  const HMNotificationCenterStrings* builtIn = HMBuiltInNotificationCenterLanguage(language);
  std::map<std::string, std::string, std::less<>> strings;
  for (std::string_view key : kHMNotificationCenterKeys) {
    const std::string* text = fromTable ? fromTable->find(std::string(key)) : nullptr;
    // An empty translation counts as missing.
    if (text && !text->empty()) {
      strings.emplace(key, *text);
    } else if (builtIn) {
      strings.emplace(key, builtIn->text(key));
    }
  }
  return HMProfileWords(std::move(strings));
}
