// The word sets: the rival rule, the built-in table of every language and
// what a translation table adds.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "engine/DismissWords.h"
#include "engine/TargetScan.h"
#include "engine/TextMatching.h"
#include "tests/engine/ManyLanguages.h"

namespace {

// Passing nullptr for the table leaves out table words, so only English and the built-in languages
// are present. The set is built on the first call and shared by reference, so a test must not rely
// on having its own copy.
const HMDismissWordSets& builtInWords() {
  static const HMDismissWordSets words = HMBuildDismissWords(nullptr, HMBuiltInNotificationCenterStrings());
  return words;
}

TEST(DismissWords, LongerRivalWordDecides) {
  struct Case {
    const char* name;
    const char* text;
    bool close;
    bool negative;
  };
  const Case kCases[] = {
      {"english close", "axbutton button close", true, false},
      {"clear menu is a menu, not a clear control", "axbutton button clear menu", false, true},
      {"clear beside clear menu still counts", "clear · clear menu", true, true},
      // Thai open holds Thai close.
      {"thai close", "axbutton button ปิด", true, false},
      {"thai open", "axbutton button เปิด", false, true},
      {"thai open and close", "เปิด ปิด", true, true},
      // Slovenian close holds Italian open.
      {"slovenian close", "axbutton button zapri", true, false},
      {"italian open", "axbutton button apri", false, true},
      {"turkish open", "axbutton button Aç", false, true},
      {"turkish open in capitals", "AÇ", false, true},
      {"turkish open between signs", "[aç]", false, true},
      {"two latin letters inside a word say nothing", "Notificações", false, false},
      {"nor at its start", "Açıklama", false, false},
      {"nor with one letter after it at the end", "Aça", false, false},
      {"nor with a two-byte letter after it at the end", "açı", false, false},
      {"vietnamese open", "Mở", false, true},
      {"vietnamese open in a sentence", "nhấn mở ngay", false, true},
      {"upper-case greek with final sigma", "ΕΠΙΛΟΓΈΣ", false, true},
      {"upper-case greek close", "ΚΛΕΊΣΙΜΟ", true, false},
      {"german sharp s", "Schließen", true, false},
      // Full lower-casing keeps ß; an upper-case SS spelling is another word.
      {"german SS spelling", "SCHLIESSEN", false, false},
      // Turkish dotless ı is its own letter: REPLY in capitals lower-cases
      // with a dotted i in the root locale.
      {"turkish reply", "Yanıtla", false, true},
      {"turkish reply, dotless lost", "Yanitla", false, false},
      {"turkish clear all in capitals keeps the combining dot", "TÜMÜNÜ TEMİZLE", false, false},
      {"japanese close in running text", "通知を閉じる", true, false},
      {"chinese show details", "显示详细信息", false, true},
      {"arabic close", "إغلاق", true, false},
      {"hebrew reply", "השב", false, true},
      {"hindi clear all", "सभी साफ़ करें", true, false},
      {"nothing", "axstatictext text lunch", false, false},
      {"empty", "", false, false},
  };
  const HMDismissWordSets& words = builtInWords();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(words.close().matches(c.text), c.close);
    EXPECT_EQ(words.negative().matches(c.text), c.negative);
  }
}

// A word of one or two Latin letters counts only standing alone: inside a
// longer word it says nothing. Any other word counts wherever it stands.
TEST(DismissWords, OnlyShortLatinWordsMustStandAlone) {
  struct Case {
    const char* name;
    const char* word;
    const char* text;
    bool matches;
  };
  const Case kCases[] = {
      {"two latin letters alone", "ok", "press ok!", true},
      {"two latin letters inside a word", "ok", "look", false},
      {"three latin letters inside a word", "oka", "looka", true},
      {"a cyrillic letter with a latin one inside a word", "\u0436a", "x\u0436ay", true},
      {"a latin letter with a cyrillic one inside a word", "a\u0436", "xa\u0436y", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMWordSet({c.word}, {}).matches(c.text), c.matches);
  }
}

TEST(DismissWords, EnglishWordsComeFirstInTheirOrder) {
  const HMDismissWordSets& words = builtInWords();
  // The built-in words follow the English ones, so a set may be longer than the English list but
  // not shorter. The size check comes first because the loop indexes the set by positions of the
  // English list.
  auto startsWith = [](const HMWordSet& set, auto english) {
    if (set.words().size() < english.size()) return false;
    for (size_t i = 0; i < english.size(); ++i) {
      if (set.words()[i] != english[i]) return false;
    }
    return true;
  };
  EXPECT_TRUE(startsWith(words.close(), kHMCloseWords));
  EXPECT_TRUE(startsWith(words.dismiss(), kHMDismissWords));
  EXPECT_TRUE(startsWith(words.negative(), kHMNegativeWords));
  EXPECT_TRUE(startsWith(words.notificationContext(), kHMNotificationContextWords));
  EXPECT_EQ(words.clear().words().front(), "clear");
  // "xmark" names a close glyph, not an action.
  EXPECT_TRUE(words.close().matches("xmark.circle"));
  EXPECT_FALSE(words.dismiss().matches("xmark.circle"));
}

// Every row of the built-in table against the union of all rows: a
// language's control word never reads as a word of another list in any
// language, which would hide its close control or press its decoys.
TEST(DismissWords, EveryBuiltInLanguageKeepsItsListsApart) {
  const HMDismissWordSets& words = builtInWords();
  // Collects the language codes seen so far. insert() reports false for a code already present, so
  // two rows for one language fail here instead of quietly merging their words.
  std::set<std::string> languages;
  for (const HMNotificationCenterStrings& row : HMBuiltInNotificationCenterStrings()) {
    SCOPED_TRACE(std::string(row.language));
    EXPECT_TRUE(languages.insert(std::string(row.language)).second);
    // text() hands back the key itself when it does not know the key, so this check catches a
    // blank string in a row, not a misspelt key.
    for (std::string_view key : kHMNotificationCenterKeys) EXPECT_FALSE(row.text(key).empty()) << key;
    const std::string_view title = row.text(kHMKeyNotificationCenter);
    // The centre's title may serve only as context. If it also matched an action list, text that
    // merely carries the title would read as a control.
    EXPECT_TRUE(words.notificationContext().matches(title));
    EXPECT_FALSE(words.dismiss().matches(title));
    EXPECT_FALSE(words.close().matches(title));
    EXPECT_FALSE(words.negative().matches(title));
    for (std::string_view key : {kHMKeyClose, kHMKeyClearAll}) {
      SCOPED_TRACE(std::string(key));
      const std::string_view text = row.text(key);
      EXPECT_TRUE(words.close().matches(text));
      EXPECT_TRUE(words.dismiss().matches(text));
      // This is the form in which a custom action's name arrives. The word sits directly between a
      // colon and a line break, so both must count as word edges, and the fixed parts around it
      // must not change the answer.
      EXPECT_TRUE(words.dismiss().matches("Name:" + std::string(text) + "\nTarget:0x0\nSelector:(null)"));
      EXPECT_FALSE(words.negative().matches(text));
      EXPECT_FALSE(words.negative().matches("axbutton button " + std::string(text)));
    }
    // The clear list is narrower than the close list: "Clear All" belongs to both, "Close" only to
    // the latter.
    EXPECT_TRUE(words.clear().matches(row.text(kHMKeyClearAll)));
    EXPECT_FALSE(words.clear().matches(row.text(kHMKeyClose)));
    for (std::string_view key : {kHMKeyShowDetails, kHMKeyOptions, kHMKeyReply, kHMKeyOpen}) {
      SCOPED_TRACE(std::string(key));
      const std::string_view text = row.text(key);
      EXPECT_TRUE(words.negative().matches(text));
      EXPECT_FALSE(words.close().matches(text));
      EXPECT_FALSE(words.dismiss().matches(text));
      // The same custom action form with a decoy's name. A match here would let an action such as
      // reply or open pass for a dismissal.
      EXPECT_FALSE(words.dismiss().matches("Name:" + std::string(text) + "\nTarget:0x0\nSelector:(null)"));
      EXPECT_FALSE(words.clear().matches(text));
    }
  }
  // The set's size counts distinct codes and builtInLanguages() counts what the builder took in,
  // so a row that the builder skipped would make the two differ. Adding a language means changing
  // 41 here and in the other tests that state it.
  EXPECT_EQ(languages.size(), 41u);
  EXPECT_EQ(words.builtInLanguages(), 41);
  EXPECT_EQ(words.tableLanguages(), 0);
}

// The system's tables are normalised to form C; a decomposed built-in word
// would never meet the tree's text.
TEST(DismissWords, BuiltInStringsAreInNormalizationFormC) {
  // ICU calls do nothing when the status passed in already holds an error, so it has to start as
  // U_ZERO_ERROR. The normalizer returned below is a shared instance owned by ICU and must not be
  // deleted.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  ASSERT_TRUE(U_SUCCESS(status));
  for (const HMNotificationCenterStrings& row : HMBuiltInNotificationCenterStrings()) {
    for (std::string_view text : row.strings) {
      SCOPED_TRACE(std::string(row.language) + ": " + std::string(text));
      // A string_view need not end in a null byte, so pointer and length are passed together;
      // StringPiece takes the length as int32_t.
      const icu::UnicodeString u =
          icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
      EXPECT_TRUE(nfc->isNormalized(u, status));
    }
  }
}

TEST(DismissWords, BuiltInLanguageLookup) {
  struct Case {
    const char* asked;
    const char* found;  // null: none
  };
  // Hyphen and underscore are interchangeable: "pt-BR" finds "pt_BR". A region without its own row
  // falls back to the plain language, so "de-CH" finds "de", while "zh_HK" has a row and finds
  // itself. Unknown and empty codes give null.
  const Case kCases[] = {
      {"de", "de"},       {"pt-BR", "pt_BR"},   {"pt_BR", "pt_BR"}, {"de-CH", "de"},
      {"zh_HK", "zh_HK"}, {"es-419", "es_419"}, {"xx", nullptr},    {"", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.asked);
    const HMNotificationCenterStrings* row = HMBuiltInNotificationCenterLanguage(c.asked);
    if (!c.found) {
      EXPECT_EQ(row, nullptr);
    } else {
      // This has to be an ASSERT, since the next line dereferences the pointer.
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->language, c.found);
    }
  }
  EXPECT_EQ(HMBuiltInNotificationCenterLanguage("de")->text(kHMKeyClose), "Schließen");
  // A key the row does not hold comes back unchanged instead of as an empty string.
  EXPECT_EQ(HMBuiltInNotificationCenterLanguage("de")->text("Snooze"), "Snooze");
}

TEST(DismissWords, TableAddsItsLanguagesAndCountsThem) {
  const HMTranslationTable table = {
      {"xx",
       {{"Close", "Vrusk"},
        {"Clear All", "Omnivrusk"},
        {"Options", "Quozzle"},
        {"Notification Center", "Zorblat"}}},
      {"yy", {{"Reply", "BLART"}}},
      {"zz", {{"Close", ""}, {"Unrelated", "Fnord"}}},  // nothing of ours
  };
  const HMDismissWordSets words = HMBuildDismissWords(&table, HMBuiltInNotificationCenterStrings());
  // Three languages are listed but two count: "xx" brings four words and "yy" one, whereas "zz"
  // has only an empty "Close" and a key that no list uses.
  EXPECT_EQ(words.tableLanguages(), 2);
  EXPECT_EQ(words.builtInLanguages(), 41);
  // Letter case is ignored on both sides: the table's "Vrusk" meets "VRUSK" here, and its "BLART"
  // meets "blart" below.
  EXPECT_TRUE(words.close().matches("AXButton VRUSK"));
  EXPECT_TRUE(words.dismiss().matches("Name:Vrusk"));
  EXPECT_TRUE(words.clear().matches("Name:Omnivrusk"));
  // "Vrusk" is the tail of "Omnivrusk", but the shorter word was given only for "Close", so it
  // must not count as a clear word.
  EXPECT_FALSE(words.clear().matches("Name:Vrusk"));
  EXPECT_TRUE(words.negative().matches("quozzle"));
  EXPECT_TRUE(words.negative().matches("blart"));
  EXPECT_TRUE(words.notificationContext().matches("axwindow zorblat"));
  // "Fnord" stands under a key that no list reads, so it must reach neither list.
  EXPECT_FALSE(words.close().matches("fnord"));
  EXPECT_FALSE(words.negative().matches("fnord"));
  // Built-in and English words stay.
  EXPECT_TRUE(words.close().matches("schließen"));
  EXPECT_TRUE(words.close().matches("close"));

  // With neither table nor rows, the English words alone remain. The words of the table used above
  // must not carry over into this separately built set.
  const HMDismissWordSets english = HMBuildDismissWords(nullptr, {});
  EXPECT_EQ(english.builtInLanguages(), 0);
  EXPECT_FALSE(english.close().matches("vrusk"));
  EXPECT_FALSE(english.close().matches("schließen"));
  EXPECT_TRUE(english.close().matches("Clear All"));
}

// Thousands of languages (a 2 MB table): every language's close word is a
// close word, its open word a negative one, and a close word inside another
// language's open word is still decided by the longer word.
TEST(DismissWords, EveryLanguageOfAHugeTableGivesItsWords) {
  HMTranslationTable table = hmtest::ManyLanguagesTable(2 << 20);
  ASSERT_GT(table.size(), 3000u);
  // The last language's open word holds the first one's close word.
  const std::string firstClose = *table.front().find(std::string(kHMKeyClose));
  std::string& open = table.back().strings.back().second;  // the keys' order ends with Open
  open.insert(0, firstClose);
  const std::string lastOpen = *table.back().find(std::string(kHMKeyOpen));
  const HMDismissWordSets words = HMBuildDismissWords(&table, HMBuiltInNotificationCenterStrings());
  EXPECT_EQ(words.tableLanguages(), static_cast<int64_t>(table.size()));
  for (const HMTranslationLanguage* language : {&table.front(), &table[table.size() / 2], &table.back()}) {
    SCOPED_TRACE(language->identifier);
    const std::string close = *language->find(std::string(kHMKeyClose));
    const std::string reply = *language->find(std::string(kHMKeyReply));
    EXPECT_TRUE(words.close().matches("axbutton button " + close));
    EXPECT_FALSE(words.negative().matches("axbutton button " + close));
    EXPECT_TRUE(words.negative().matches("axbutton button " + reply));
    EXPECT_FALSE(words.close().matches("axbutton button " + reply));
  }
  EXPECT_TRUE(words.negative().matches(lastOpen));
  EXPECT_FALSE(words.close().matches(lastOpen));
  EXPECT_TRUE(words.close().matches(lastOpen + " " + firstClose));
}

}  // namespace
