// The rules and the match, in this process (no translation tables installed)
// and in fresh processes of the program with tables installed, because the
// built-in rule is read once per process.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>

#include "autoclose/AutoCloseRules.h"
#include "engine/TextMatching.h"
#include "platform/NotificationCenterStrings.h"
#include "tests/autoclose/LocTables.h"
#include "tests/support/TestSupport.h"

namespace {

using Forms = std::unordered_set<std::string>;

class AutoCloseRulesTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so each test gets its own env_.
  // WithoutTablesOnlyEnglishMatches relies on that: it expects a root with no tables from another
  // test.
  hmtest::ScratchEnv env_;
};

TEST_F(AutoCloseRulesTest, BuiltInRuleMatchesOnlyTheExactAppPartAndThePhrase) {
  struct Case {
    const char* name;
    const char* description;
    bool match;
  };
  // The app part is the text before the first comma and space, and has to equal the app name in
  // full once lower-cased. The phrase may stand anywhere in the rest: "now rUnNiNg YoUr
  // AuToMaTiOn: Home" matches, but a comma inside the phrase breaks it up.
  const Case kCases[] = {
      {"english", "Shortcuts, Running your automation \u201cMorning\u201d", true},
      {"upper case", "SHORTCUTS, RUNNING YOUR AUTOMATION", true},
      {"mixed case", "sHoRtCuTs, now rUnNiNg YoUr AuToMaTiOn: Home", true},
      {"second comma in body", "Shortcuts, Running your automation, step 2, of 3", true},
      {"no space after comma", "Shortcuts,Running your automation", false},
      {"no comma", "Shortcuts Running your automation", false},
      {"app part with suffix", "Shortcuts Beta, Running your automation", false},
      {"leading blank in app part", " Shortcuts, Running your automation", false},
      {"other app", "Reminders, Running your automation", false},
      {"phrase missing", "Shortcuts, Automation finished", false},
      {"phrase split by comma", "Shortcuts, Running your, automation", false},
      {"empty body", "Shortcuts, ", false},
      {"empty", "", false},
  };
  const HMAutoCloseRuleList rules = HMAutoCloseRules(std::nullopt);
  ASSERT_EQ(rules.size(), 1u);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMAlertDescriptionMatchesAutoClose(c.description, rules), c.match);
  }
  // Without translation tables only the English forms are there.
  EXPECT_EQ(rules[0]->appNames(), Forms{"shortcuts"});
  EXPECT_EQ(rules[0]->phrases(), Forms{"running your automation"});
}

TEST_F(AutoCloseRulesTest, TestRuleNeedsExactlyTwoNonEmptyFields) {
  struct Case {
    const char* text;
    bool addsRule;
  };
  // A text that does not have two non-empty fields is dropped as a whole and the list stays at the
  // built-in rule: "a|b|c" yields no rule from its first two fields.
  const Case kCases[] = {
      {"Finder|hello", true},
      {"FINDER|Hello World", true},
      {"|x", false},
      {"x|", false},
      {"x", false},
      {"a|b|c", false},
      {"|", false},
      {"||", false},
      {"", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // string_view makes even the empty text a given one, unlike the std::nullopt that stands for
    // no test rule.
    const HMAutoCloseRuleList rules = HMAutoCloseRules(std::string_view(c.text));
    ASSERT_EQ(rules.size(), c.addsRule ? 2u : 1u);
    EXPECT_TRUE(HMAlertDescriptionMatchesAutoClose("Shortcuts, Running your automation", rules));
  }

  const HMAutoCloseRuleList rules = HMAutoCloseRules(std::string_view("Finder|hello"));
  // The test rule comes second, after the built-in one, with both fields lower-cased.
  EXPECT_EQ(rules[1]->appNames(), Forms{"finder"});
  EXPECT_EQ(rules[1]->phrases(), Forms{"hello"});
  EXPECT_TRUE(HMAlertDescriptionMatchesAutoClose("Finder, Hello world", rules));
  EXPECT_FALSE(HMAlertDescriptionMatchesAutoClose("Finder, Goodbye", rules));
  // App and phrase have to come from the same rule: "finder" is in the second and this phrase in
  // the first, so together they do not match.
  EXPECT_FALSE(HMAlertDescriptionMatchesAutoClose("Finder, Running your automation", rules));
  EXPECT_FALSE(HMAlertDescriptionMatchesAutoClose("Finder, Hello world", HMAutoCloseRules(std::nullopt)));
}

TEST_F(AutoCloseRulesTest, BuiltInRuleIsOneSharedValue) {
  const HMAutoCloseRuleList first = HMAutoCloseRules(std::nullopt);
  const HMAutoCloseRuleList second = HMAutoCloseRules(std::string_view("Finder|hello"));
  // Comparing the pointers, not the contents, shows that both lists share one rule object, even
  // though the second list also has a test rule.
  EXPECT_EQ(first[0].get(), second[0].get());
}

// ---- HMLocalizedForms over files in both forms ----

const std::vector<hmtest::LocEntry> kTable = {
    {"en", {{"Key", "Shortcuts"}, {"Other", "Ignored"}}},
    {"de", {{"Key", "KURZBEFEHLE"}}},
    {"ja", {{"Key", "ショートカット"}}},
    {"tr", {{"Key", "İş Akışları"}}},
    {"en_GB", {{"Key", "Shortcuts"}}},    // a duplicate collapses
    {"fr", {{"Key", ""}}},                // empty: skipped
    {"xx", {{"Key", "<int>"}}},           // not a string: skipped
    {"yy", {{"Other", "Elsewhere"}}},     // no entry for the key
    {"zz", {{"<string>", "bare text"}}},  // not a dictionary: skipped
};

TEST_F(AutoCloseRulesTest, LocalizedFormsReadBothForms) {
  // Nine languages and the fallback give five forms. en and en_GB both give "shortcuts", and fr,
  // xx, yy and zz give none. The Turkish İ becomes two code points, i and U+0307, so a plain i
  // would not be equal.
  const Forms expected{"fallback text", "shortcuts", "kurzbefehle", "ショートカット", "i\u0307ş akışları"};
  for (hmtest::PlistForm form : {hmtest::PlistForm::xml, hmtest::PlistForm::binary}) {
    SCOPED_TRACE(form == hmtest::PlistForm::xml ? "xml" : "binary");
    const std::string path = env_.path("tables/t.loctable");
    hmtest::WriteLocTable(path, kTable, form);
    EXPECT_EQ(HMLocalizedForms(path, "Key", "Fallback TEXT"), expected);
  }
}

TEST_F(AutoCloseRulesTest, LocalizedFormsFallBackOnUnreadableFiles) {
  hmtest::WriteFile(env_.path("garbage.loctable"), "this is not a property list");
  hmtest::WriteFile(env_.path("empty.loctable"), "");
  // A readable property list whose root is an array, not a dictionary. It does hold the key, so a
  // reader that searched nested values would add "nope" to the result.
  hmtest::WriteFile(env_.path("array.loctable"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                    "<array><dict><key>Key</key><string>Nope</string></dict></array></plist>\n");
  for (const char* name : {"missing.loctable", "garbage.loctable", "empty.loctable", "array.loctable"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(HMLocalizedForms(env_.path(name), "Key", "Shortcuts"), Forms{"shortcuts"});
  }
}

TEST_F(AutoCloseRulesTest, SystemPathIsLookedUpInsideTheSimulatedRootFirst) {
  // The file is written below the simulated root but asked for by its plain system path, so the
  // lookup has to add that root to find "kurzbefehle".
  hmtest::WriteLocTable(env_.simRoot() + "/System/Library/Test/Table.loctable",
                        {{"de", {{"Key", "Kurzbefehle"}}}}, hmtest::PlistForm::binary);
  EXPECT_EQ(HMLocalizedForms("/System/Library/Test/Table.loctable", "Key", "Shortcuts"),
            (Forms{"shortcuts", "kurzbefehle"}));
}

// Notification Center's table, as hmsim installs it, read the same way: one
// form per language of every script, lower-cased with full case mapping.
TEST_F(AutoCloseRulesTest, LocalizedFormsReadNotificationCenterTable) {
  const std::string path = env_.simRoot() + kHMNotificationCenterTable;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_TRUE(HMWriteTranslationTable(path, HMBuiltInNotificationCenterTable()));
  struct Case {
    const char* key;
    std::vector<std::string> someForms;
  };
  const Case kCases[] = {
      {"Close",
       {"close", "schließen", "κλείσιμο", "закрыть", "إغلاق", "סגור", "閉じる", "ปิด", "बंद करें", "kapat"}},
      {"Reply", {"reply", "yanıtla", "απάντηση", "返信", "השב", "رد"}},
      {"Clear All", {"clear all", "tümünü temizle", "εκκαθάριση όλων", "全部清除", "ล้างทั้งหมด"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    // The key is passed as the fallback as well, so its lower-cased form is expected beside the
    // translations.
    std::unordered_set<std::string> expected{HMLowercase(c.key)};
    for (const HMNotificationCenterStrings& row : HMBuiltInNotificationCenterStrings()) {
      expected.insert(HMLowercase(row.text(c.key)));
    }
    const Forms forms = HMLocalizedForms(kHMNotificationCenterTable, c.key, c.key);
    EXPECT_EQ(forms, expected);
    // expected is itself made with HMLowercase; these spelled-out forms check the lower-casing
    // independently of it.
    for (const std::string& form : c.someForms) EXPECT_TRUE(forms.count(form)) << form;
  }
}

// ---- the built-in rule with the system's tables, in fresh processes ----

struct MatchCase {
  const char* name;
  const char* description;
  // Expected answers without and with the translation tables in the simulated root.
  bool withoutTables;
  bool withTables;
};

// The separator is the ASCII comma and space for Japanese too, so the ideographic comma leaves no
// app part to compare. In the row with the lost dot, the table's İş lower-cases to i, U+0307 and
// ş, which the plain "iş" does not contain.
const MatchCase kMatchCases[] = {
    {"english", "Shortcuts, Running your automation", true, true},
    {"german upper case", "KURZBEFEHLE, DEINE AUTOMATION WIRD AUSGEFÜHRT: Büro", false, true},
    {"german", "Kurzbefehle, Deine Automation wird ausgeführt", false, true},
    {"japanese", "ショートカット, オートメーションを実行中「おはよう」", false, true},
    {"japanese ideographic comma", "ショートカット、オートメーションを実行中", false, false},
    // Languages are not paired: any app form with any phrase.
    {"german app, japanese phrase", "Kurzbefehle, オートメーションを実行中", false, true},
    {"turkish dotted and dotless i", "Kestirmeler, İş Akışınız Çalıştırılıyor: Ev", false, true},
    // Capital I is i in every locale; capital İ is i and a combining dot.
    {"turkish upper case", "KESTIRMELER, i\u0307ş akışınız çalıştırılıyor", false, true},
    {"turkish dot lost", "Kestirmeler, iş akışınız çalıştırılıyor", false, false},
    {"german app with suffix", "Kurzbefehle Beta, Deine Automation wird ausgeführt", false, false},
    {"other app", "Erinnerungen, Deine Automation wird ausgeführt", false, false},
};

// Asks a new process, which reads the tables afresh. Exit code 0 is expected for both answers; the
// answer itself is the printed line, "match" or "no".
std::string matchOutput(const std::string& description, const hmtest::EnvOverrides& extra = {}) {
  hmtest::ProcessResult result =
      hmtest::RunProcess({hmtest::PlainExecutable(), "--auto-close-match", description}, 30, "", extra);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return result.out;
}

TEST_F(AutoCloseRulesTest, WithoutTablesOnlyEnglishMatches) {
  for (const MatchCase& c : kMatchCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(matchOutput(c.description), c.withoutTables ? "match\n" : "no\n");
  }
}

TEST_F(AutoCloseRulesTest, WithTablesEveryLanguageMatches) {
  struct Layout {
    const char* name;
    hmtest::PlistForm shortcuts;
    hmtest::PlistForm voiceShortcuts;
  };
  // The formats are crossed so that each of the two tables is read both as XML and as binary.
  const Layout kLayouts[] = {
      {"xml and binary", hmtest::PlistForm::xml, hmtest::PlistForm::binary},
      {"binary and xml", hmtest::PlistForm::binary, hmtest::PlistForm::xml},
  };
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    // The second layout is written over the first in the same root. That works because each
    // matchOutput call starts a process that has read nothing yet.
    hmtest::InstallShortcutsTables(env_.simRoot(), layout.shortcuts, layout.voiceShortcuts);
    for (const MatchCase& c : kMatchCases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(matchOutput(c.description), c.withTables ? "match\n" : "no\n");
    }
  }
}

TEST_F(AutoCloseRulesTest, LowerCasingIgnoresTheProcessLocale) {
  hmtest::InstallShortcutsTables(env_.simRoot(), hmtest::PlistForm::xml, hmtest::PlistForm::binary);
  // A Turkish locale would lower-case I to dotless ı.
  const hmtest::EnvOverrides turkish = {{"LC_ALL", "tr_TR.UTF-8"}, {"LANG", "tr_TR.UTF-8"}};
  // KESTIRMELER has to become "kestirmeler"; with the Turkish mapping it would be "kestırmeler"
  // and match no app name. RUNNING and AUTOMATION in the next call have the same I.
  EXPECT_EQ(matchOutput("KESTIRMELER, i\u0307ş akışınız çalıştırılıyor", turkish), "match\n");
  EXPECT_EQ(matchOutput("SHORTCUTS, RUNNING YOUR AUTOMATION", turkish), "match\n");
}

}  // namespace
