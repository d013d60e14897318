/*
 * Builds compiled gettext catalogs in memory, writes them under a scratch directory and checks
 * what the lookup functions read back. The byte writer feeds the catalog builder, whose output
 * serves both the single-file lookups and the search across languages and directories. Choosing
 * the languages is checked apart from any file, on environments passed in as plain maps. A lookup
 * that finds nothing, whatever the cause, has to give nullopt rather than an error or an empty
 * string. Only the last check touches the real process environment, and it removes its variable
 * again.
 */
#include "platform/desktop/MessageCatalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestSupport.h"

namespace hmdesktop {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Shifts each byte out by hand, so the result does not depend on the host's byte order: 28 becomes
// 1c 00 00 00, or 00 00 00 1c when bigEndian.
void put32(std::string& out, uint32_t v, bool bigEndian) {
  for (int i = 0; i < 4; ++i) {
    int shift = bigEndian ? 24 - 8 * i : 8 * i;
    out.push_back(char((v >> shift) & 0xff));
  }
}

// A compiled catalog as msgfmt writes it: header, the two tables, the strings.
std::string Catalog(const Entries& entries, bool bigEndian = false) {
  const uint32_t n = uint32_t(entries.size());
  // Offsets count from the start of the file. The header is seven 4-byte words and a table entry
  // is two (length, offset), so the four entries of kGerman put the tables at 28 and 60 and the
  // strings at 92.
  const uint32_t originals = 28, translations = originals + 8 * n;
  uint32_t data = translations + 8 * n;
  std::string head, tables, strings;
  // The magic number is written in the catalog's own byte order, which is how a reader tells the
  // two orders apart.
  put32(head, 0x950412de, bigEndian);
  put32(head, 0, bigEndian);
  put32(head, n, bigEndian);
  put32(head, originals, bigEndian);
  put32(head, translations, bigEndian);
  // Hash table size and offset: zero, so a reader has to search the tables of strings.
  put32(head, 0, bigEndian);
  put32(head, 0, bigEndian);
  std::string originalTable, translationTable;
  // All ids go first, then all translations, into one string area. The length leaves out the
  // closing NUL but the offset counts it: the empty id of kGerman is length 0 at 92, and the next
  // id starts at 93.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& [id, text] : entries) {
      const std::string& s = pass == 0 ? id : text;
      put32(pass == 0 ? originalTable : translationTable, uint32_t(s.size()), bigEndian);
      put32(pass == 0 ? originalTable : translationTable, data + uint32_t(strings.size()), bigEndian);
      strings += s;
      strings.push_back('\0');
    }
  }
  return head + originalTable + translationTable + strings;
}

// The empty id carries the catalog's header text. The plural entry holds a NUL between its forms,
// so it needs the constructor that takes a length.
const Entries kGerman = {{"", "Content-Type: text/plain; charset=UTF-8\n"},
                         {"Closes the notification.", "Schließt die Benachrichtigung."},
                         {"%d notification", std::string("%d Benachrichtigung\0%d Benachrichtigungen", 39)},
                         {"Untranslated", ""}};

TEST(MessageCatalog, FindsTranslations) {
  hmtest::ScratchEnv scratch;
  struct Case {
    const char* name;
    std::string bytes;
    const char* msgid;
    std::optional<std::string> expected;
  };
  std::string whole = Catalog(kGerman);
  // The cut at 40 leaves the header whole but ends inside the first table; the later cut keeps
  // both tables and the id, so only the translation's own length runs past the end.
  const Case cases[] = {
      {"little-endian", whole, "Closes the notification.", "Schließt die Benachrichtigung."},
      {"big-endian", Catalog(kGerman, true), "Closes the notification.", "Schließt die Benachrichtigung."},
      {"plural gives the singular", whole, "%d notification", "%d Benachrichtigung"},
      {"empty translation", whole, "Untranslated", std::nullopt},
      {"unknown id", whole, "Closes the window.", std::nullopt},
      {"prefix of an id", whole, "Closes", std::nullopt},
      {"not a catalog", "hello world, this is no catalog at all", "Closes the notification.", std::nullopt},
      {"cut inside the tables", whole.substr(0, 40), "Closes the notification.", std::nullopt},
      {"cut inside its translation", whole.substr(0, whole.find("Schlie") + 4), "Closes the notification.",
       std::nullopt},
      {"empty file", "", "Closes the notification.", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = scratch.path("catalog.mo");
    // Every case overwrites the same path, so an answer remembered from an earlier case would show
    // up as a failure.
    hmtest::WriteFile(path, c.bytes);
    EXPECT_EQ(TranslationInCatalog(path, c.msgid), c.expected);
  }
  EXPECT_EQ(TranslationInCatalog(scratch.path("missing.mo"), "Closes the notification."), std::nullopt);
}

TEST(MessageCatalog, LanguagesAsGettextTriesThem) {
  struct Case {
    const char* name;
    Environment environment;
    std::vector<std::string> expected;
  };
  // The codeset is dropped and the modifier kept while widening. In pt_BR:de:pt the first entry
  // already yields pt, so pt comes before de and its later repeat adds nothing.
  const Case cases[] = {
      {"LANGUAGE over a UTF-8 locale", {{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, {"de"}},
      {"the C locale ignores LANGUAGE", {{"LANG", "C"}, {"LANGUAGE", "de"}}, {}},
      {"POSIX too", {{"LC_ALL", "POSIX"}, {"LANGUAGE", "de"}}, {}},
      {"no locale at all", {{"LANGUAGE", "de"}}, {}},
      {"locale widened", {{"LANG", "de_DE.UTF-8"}}, {"de_DE", "de"}},
      {"LC_ALL before LANG",
       {{"LC_ALL", "fr_FR.UTF-8@euro"}, {"LANG", "de_DE.UTF-8"}},
       {"fr_FR@euro", "fr_FR", "fr@euro", "fr"}},
      {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, {"ja_JP", "ja"}},
      {"a list, repeats once", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "pt_BR:de:pt"}}, {"pt_BR", "pt", "de"}},
      {"empty entries skipped", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ":de::"}}, {"de"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CatalogLanguages(c.environment), c.expected);
  }
}

TEST(MessageCatalog, TranslateSearchesLanguagesThenDirectories) {
  hmtest::ScratchEnv scratch;
  auto install = [&](const std::string& dir, const std::string& language, const std::string& text) {
    std::string folder = scratch.path(dir + "/" + language + "/LC_MESSAGES");
    std::filesystem::create_directories(folder);
    hmtest::WriteFile(folder + "/server.mo", Catalog({{"Closes the notification.", text}}));
  };
  install("usr", "de", "Schließt die Benachrichtigung.");
  install("local", "fr", "Ferme la notification.");
  std::vector<std::string> dirs = {scratch.path("usr"), scratch.path("local")};
  // French exists only in the second directory and German only in the first, so this answer shows
  // that a language is tried in every directory before the next language.
  EXPECT_EQ(Translate("server", "Closes the notification.", {"fr_FR", "fr", "de"}, dirs),
            "Ferme la notification.");
  EXPECT_EQ(Translate("server", "Closes the notification.", {"es", "de"}, dirs),
            "Schließt die Benachrichtigung.");
  EXPECT_EQ(Translate("server", "Closes the notification.", {"es"}, dirs), std::nullopt);
  EXPECT_EQ(Translate("other", "Closes the notification.", {"de"}, dirs), std::nullopt);
  // Names that would leave the catalog folders are never looked up.
  EXPECT_EQ(Translate("../de/LC_MESSAGES/server", "Closes the notification.", {"de"}, dirs), std::nullopt);
  // Joined to either directory, this language would reach the German catalog that exists, so
  // nullopt here comes from refusing the name.
  EXPECT_EQ(Translate("server", "Closes the notification.", {"../usr/de"}, dirs), std::nullopt);
}

TEST(MessageCatalog, ProcessEnvironmentOfThisProcess) {
  setenv("HM_CATALOG_TEST", "a=b", 1);
  Environment own = ProcessEnvironment(getpid());
  // /proc shows the environment the process started with; ours was set later.
  EXPECT_FALSE(own.empty());
  // Unlike the /proc reading, this one has to see variables set while the process runs.
  EXPECT_EQ(OwnEnvironment().at("HM_CATALOG_TEST"), "a=b");
  EXPECT_TRUE(ProcessEnvironment(-1).empty());
  unsetenv("HM_CATALOG_TEST");
}

}  // namespace
}  // namespace hmdesktop
