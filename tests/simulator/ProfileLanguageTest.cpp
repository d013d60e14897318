// hmsim's profiles in a scenario's language: the words come from the
// translation table in the root, which hmsim installs only when none is there.
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/NotificationCenterStrings.h"
#include "platform/TranslationTable.h"
#include "tests/support/HmSim.h"
#include "tests/support/TestSupport.h"

namespace {

using json = nlohmann::json;

class ProfileLanguageTest : public ::testing::Test {
 protected:
  // The slash added here takes the place of the constant's first character, which substr(1) drops.
  std::string tablePath() const {
    return env.simRoot() + "/" + std::string(kHMNotificationCenterTable).substr(1);
  }

  // Member order matters: env is built first and destroyed last. When an ASSERT leaves a test
  // early, sim's destructor can still run "hmsim stop" while HMSIM_ROOT points at the scratch
  // root.
  hmtest::ScratchEnv env;
  hmtest::HmSim sim;
};

// Titles, descriptions and action names anywhere in the tree.
void collectWords(const json& element, std::set<std::string>& words) {
  for (const char* key : {"title", "description"}) {
    if (element.contains(key)) words.insert(element[key].get<std::string>());
  }
  if (element.contains("actions")) {
    // The action names are the keys of the object; the effects stored under them are not looked
    // at.
    for (const auto& [name, effect] : element["actions"].items()) words.insert(name);
  }
  for (const char* list : {"children", "rows", "visibleChildren"}) {
    if (element.contains(list)) {
      // An element without any of these lists ends the recursion. One reached through two lists,
      // say rows and children, adds its words twice, which the set absorbs.
      for (const json& child : element[list]) collectWords(child, words);
    }
  }
}

std::set<std::string> treeWords(hmtest::HmSim& sim) {
  std::set<std::string> words;
  const json tree = sim.tree();
  for (const json& window : tree["windows"]) collectWords(window, words);
  return words;
}

// custom("Close") is one string of three lines: "Name:Close", "Target:0x0" and "Selector:(null)".
// It never equals the plain word "Close", so a case must list the form it expects, or both.
std::string custom(const std::string& name) { return "Name:" + name + "\nTarget:0x0\nSelector:(null)"; }

const char* const kNotifications =
    R"([{"app":"Mail","title":"Lunch","count":2},{"app":"Messages","title":"Ana"},
        {"app":"Slack","title":"#build","count":2,"stack":true}])";

TEST_F(ProfileLanguageTest, InstallsItsOwnTableOnlyWhenTheRootHasNone) {
  ASSERT_GT(sim.start(R"({"profile":"sonoma"})"), 0) << sim.lastError();
  const auto installed = HMReadTranslationTable(tablePath());
  ASSERT_TRUE(installed.has_value());
  // Only the number of entries is compared, not their text.
  EXPECT_EQ(installed->size(), HMBuiltInNotificationCenterStrings().size());
  sim.stop();

  // A table already there stays as it is, whatever it holds.
  const std::string mine = "not a property list at all";
  // This text cannot be read as a table, so the second start has to succeed without a usable one
  // and still leave the file byte for byte as it was.
  hmtest::WriteFile(tablePath(), mine);
  ASSERT_GT(sim.start(R"({"profile":"sonoma","language":"de"})"), 0) << sim.lastError();
  EXPECT_EQ(hmtest::ReadFile(tablePath()), mine);
}

TEST_F(ProfileLanguageTest, DrawsEachProfileInTheLanguage) {
  // A table of the test's own: one made-up language and a German that says
  // something else than the built-in one.
  HMTranslationTable table = HMBuiltInNotificationCenterTable();
  table.push_back(
      {"xx", {{"Notification Center", "Zorblat Hub"}, {"Close", "Vrusk"}, {"Options", "Quozzle"}}});
  for (HMTranslationLanguage& language : table) {
    // The whole German map is replaced, not merged, so "Close" is the one German word left in the
    // file.
    if (language.identifier == "de") language.strings = {{"Close", "Zumachen"}};
  }
  // hmsim has not run yet in this test, so the directory may be missing. The table has to be in
  // place before the first start, or hmsim would install its own.
  std::filesystem::create_directories(std::filesystem::path(tablePath()).parent_path());
  ASSERT_TRUE(HMWriteTranslationTable(tablePath(), table));

  struct Case {
    const char* name;
    const char* profile;
    const char* language;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Case kCases[] = {
      {"japanese sonoma",
       "sonoma",
       "ja",
       {"通知センター", custom("閉じる"), custom("詳細を表示"), custom("すべて消去")},
       {"Notification Center", custom("Close"), custom("Clear All")}},
      {"region falls back to the language",
       "catalina",
       "ru-RU",
       {"Закрыть", "Параметры", "Ответить"},
       {"Close"}},
      {"brazilian tahoe", "tahoe", "pt-BR", {"Central de Notificações", custom("Fechar")}, {}},
      {"thai sequoia", "sequoia", "th", {"ศูนย์การแจ้งเตือน", "ปิด", custom("ปิด")}, {"Close"}},
      // The table's German wins key by key; what it lacks comes from hmsim's own.
      {"the table's own german",
       "sonoma",
       "de",
       {custom("Zumachen"), custom("Details einblenden"), "Mitteilungszentrale"},
       {custom("Schließen")}},
      {"a language only the table knows", "catalina", "xx", {"Vrusk", "Quozzle", "Reply"}, {"Close"}},
      {"unknown language draws english", "sonoma", "qq", {"Notification Center", custom("Close")}, {}},
      {"english by default", "catalina", nullptr, {"Close", "Options", "Reply"}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    json scenario = {{"profile", c.profile}, {"notifications", json::parse(kNotifications)}};
    // A null language leaves the key out of the scenario altogether, which is what the default
    // case checks.
    if (c.language) scenario["language"] = c.language;
    ASSERT_GT(sim.start(scenario.dump()), 0) << sim.lastError();
    const std::set<std::string> words = treeWords(sim);
    // The words are bracketed because some of them span several lines; a failed check then prints
    // everything that was drawn.
    std::string all;
    for (const auto& word : words) all += "[" + word + "]";
    SCOPED_TRACE(all);
    // count() compares whole strings: a tree holding only custom("Close") has no word "Close".
    // EXPECT lets one run report each wrong word of a case.
    for (const std::string& word : c.present) EXPECT_TRUE(words.count(word)) << word;
    for (const std::string& word : c.absent) EXPECT_FALSE(words.count(word)) << word;
    // The next case starts the system anew, while the table stays in the root for it.
    sim.stop();
  }
}

}  // namespace
