// `hollowmere --dismiss-now` against Notification Centers that speak other
// languages: explicit trees in each language, the profiles drawn in a
// language, a language only the root's table knows, and tables that cannot
// be read. Each run is a fresh process, so it reads the root's table anew.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/NotificationCenterStrings.h"
#include "tests/autoclose/LocTables.h"
#include "tests/support/HmSim.h"
#include "tests/support/TestSupport.h"

namespace {

using ojson = nlohmann::ordered_json;

// Field order matters: builtInWords and the made-up language's test both fill this by position, so
// a new or moved field must be changed in both places.
struct Words {
  std::string center, close, clearAll, showDetails, options, reply, open;
};

// An unknown language fails the test and gives empty words; EXPECT_NE does not return, so the
// check after it keeps the null row from being used. Callers pass both "pt_BR" and "pt-BR", and
// the lookup has to find a row for either spelling.
Words builtInWords(const char* language) {
  const HMNotificationCenterStrings* row = HMBuiltInNotificationCenterLanguage(language);
  EXPECT_NE(row, nullptr) << language;
  if (!row) return {};
  auto text = [&](std::string_view key) { return std::string(row->text(key)); };
  return {text(kHMKeyNotificationCenter),
          text(kHMKeyClose),
          text(kHMKeyClearAll),
          text(kHMKeyShowDetails),
          text(kHMKeyOptions),
          text(kHMKeyReply),
          text(kHMKeyOpen)};
}

// The word sits between "Name:" and the first newline, so "Close" gives "Name:Close", then the
// target line, then the selector line. A match has to pick the word out of this text rather than
// compare the whole name.
std::string customAction(const std::string& name) { return "Name:" + name + "\nTarget:0x0\nSelector:(null)"; }

// The effect is what the simulator does on a press, and its journal tells the effects apart:
// "decoy" and "open" presses are counted separately from dismissals, which is how a wrongly
// matched word shows up.
ojson button(const std::string& id, const std::string& description, double x, double y, const char* effect) {
  return {{"id", id},
          {"role", "AXButton"},
          {"roleDescription", "button"},
          {"description", description},
          {"frame", {x, y, 20, 20}},
          {"actions", {{"AXPress", effect}}}};
}

// One window in the language of words: a notification with its close button
// among small decoy buttons, a stack of two whose clear-all action comes
// after decoy actions, and a banner whose close action comes after decoy
// actions. Nothing in it is English but roles, subroles and role names; the
// decoys are small pressable buttons, which only their words keep from being
// pressed. Four notifications.
ojson languageWindow(const std::string& prefix, const Words& w, double top) {
  // The close button comes last, after four other buttons of the same size and role, so neither
  // position nor shape gives it away. Pressing the notification itself has the effect "open",
  // which expectCleanSweep also rejects.
  ojson note = {{"id", prefix + "note"},
                {"role", "AXGroup"},
                {"roleDescription", "group"},
                {"description", "Mail, Lunch"},
                {"frame", {1080, top + 10, 344, 72}},
                {"notification", true},
                {"actions", {{"AXPress", "open"}}},
                {"children",
                 {button(prefix + "reply", w.reply, 1300, top + 18, "decoy"),
                  button(prefix + "options", w.options, 1330, top + 18, "decoy"),
                  button(prefix + "details", w.showDetails, 1360, top + 18, "decoy"),
                  button(prefix + "open", w.open, 1390, top + 18, "open"),
                  button(prefix + "close", w.close, 1074, top + 4, "dismiss")}}};
  // The stack's top notification carries the stack's actions, as a
  // collapsed stack does; its clear-all takes both.
  ojson stackActions = ojson::object();
  // ordered_json keeps the keys as inserted, so clear-all really is written last; plain json would
  // sort them by name. The words also have to differ within a language: two equal words would make
  // one key, and the later effect would replace the earlier one.
  stackActions["AXPress"] = "decoy";
  stackActions[customAction(w.open)] = "open";
  stackActions[customAction(w.showDetails)] = "decoy";
  stackActions[customAction(w.clearAll)] = "clear-all";
  // The second notification has no frame and no actions of its own, so it can only leave through
  // the first one's clear-all. Any other way of dismissing the first would leave one remaining.
  ojson stack = {{"id", prefix + "stack"},
                 {"role", "AXGroup"},
                 {"roleDescription", "group"},
                 {"description", "Slack"},
                 {"frame", {1080, top + 90, 344, 72}},
                 {"stack", true},
                 {"children",
                  {{{"id", prefix + "s1"},
                    {"role", "AXGroup"},
                    {"description", "Slack, #build"},
                    {"frame", {1080, top + 90, 344, 72}},
                    {"notification", true},
                    {"actions", stackActions}},
                   {{"id", prefix + "s2"},
                    {"role", "AXGroup"},
                    {"description", "Slack, #ops"},
                    {"notification", true}}}}};
  // The banner has no button children, so the close action in this list is the only way to dismiss
  // it.
  ojson bannerActions = ojson::object();
  bannerActions["AXPress"] = "open";
  bannerActions[customAction(w.showDetails)] = "decoy";
  bannerActions[customAction(w.open)] = "open";
  bannerActions[customAction(w.reply)] = "decoy";
  bannerActions[customAction(w.close)] = "dismiss";
  // The language's word for options also stands in the description, so a word that marks a control
  // to avoid must not keep the banner itself from being cleared.
  ojson banner = {{"id", prefix + "banner"},
                  {"role", "AXGroup"},
                  {"subrole", "AXNotificationCenterAlert"},
                  {"description", "Calendar, " + w.options},
                  {"frame", {1080, top + 170, 344, 72}},
                  {"notification", true},
                  {"actions", bannerActions}};
  // The contents end at top + 170 + 72 = top + 242, inside the height of 260. Callers that stack
  // several windows rely on this height for their spacing.
  return {{"id", prefix + "window"},
          {"role", "AXWindow"},
          {"subrole", "AXSystemDialog"},
          {"roleDescription", "system dialog"},
          {"title", w.center},
          {"frame", {1064, top, 376, 260}},
          {"children", {note, stack, banner}}};
}

// The language here is only the scenario's setting; explicit windows already carry their words.
// The test with every built-in language leaves it at "en" while its windows speak all of them.
ojson windowsScenario(ojson windows, const std::string& language = "en") {
  return {{"profile", "tahoe"},
          {"language", language},
          {"latency", {{"removal", 0.0}}},
          {"windows", std::move(windows)}};
}

struct DismissRun {
  std::string out, err;
  nlohmann::json state;
};

// env_ is declared before sim_, so the scratch environment is set up first and is still there when
// the simulator object is destroyed. Keep that order.
class LanguageTest : public ::testing::Test {
 protected:
  // The cap matters for the table whose array holds itself: a reader that expanded it without
  // limit would run out of address space instead of exhausting the machine.
  hmtest::ProcessResult runProduct(const std::string& mode) {
    return hmtest::RunProcess(hmtest::WithAddressSpaceCap({hmtest::ProductExecutable(), mode}), 120);
  }
  // Starts hmsim on scenario and trusts the product.
  bool start(const ojson& scenario) {
    // Trust is granted after each start, since the tests stop and start the simulator once per
    // case. Callers wrap this in ASSERT_TRUE, so a failed start or grant ends the test before any
    // product run.
    if (sim_.start(scenario.dump()) <= 0) {
      ADD_FAILURE() << sim_.lastError();
      return false;
    }
    return sim_.trustGrant(hmtest::ProductExecutable());
  }
  // The state is read after the product has exited, so call this before sim_.stop(). Exit code 0
  // is expected even when nothing could be cleared: the run without a table comes through here
  // too, and only its output differs.
  DismissRun dismiss() {
    hmtest::ProcessResult result = runProduct("--dismiss-now");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return {result.out, result.err, sim_.state()};
  }
  // The words field must be the last thing printed: output ending in " words=table:1 builtin:41"
  // and a newline gives "words=table:1 builtin:41". Without a match the returned text holds the
  // whole output, so the caller's comparison fails and shows it. The match points into result.out,
  // hence the copy before returning.
  std::string selfCheckWords() {
    hmtest::ProcessResult result = runProduct("--self-check");
    std::smatch m;
    static const std::regex kWords(R"( (words=\S+ builtin:\d+)\n$)");
    return std::regex_search(result.out, m, kWords) ? std::string(m[1]) : "(none in: " + result.out + ")";
  }
  std::string tablePath() const {
    // The constant's first character is dropped as its leading slash, because the slash before it
    // is already added here.
    return env_.simRoot() + "/" + std::string(kHMNotificationCenterTable).substr(1);
  }

  hmtest::ScratchEnv env_;
  hmtest::HmSim sim_;
};

// Counting dismissals is not enough: zero opened and zero decoys show that no other word was taken
// for a closing one. The checks are all EXPECTs, so the caller still reaches its sim_.stop().
void expectCleanSweep(const DismissRun& run, int64_t notifications) {
  SCOPED_TRACE(run.out + run.state.dump());
  // rfind with position 0 matches only at the very start, so this is a prefix test.
  EXPECT_EQ(run.out.rfind("success|", 0), 0u);
  EXPECT_EQ(run.state["notifications"]["remaining"].get<int64_t>(), 0);
  EXPECT_EQ(run.state["journal"]["dismissed"].get<int64_t>(), notifications);
  EXPECT_EQ(run.state["journal"]["opened"].get<int64_t>(), 0);
  EXPECT_EQ(run.state["journal"]["decoys"].get<int64_t>(), 0);
}

// One language of each script, and the ones whose words are traps: Thai open
// holds Thai close, Slovenian close holds Italian open, Turkish open is two
// letters, German has ß, Greek a final sigma.
TEST_F(LanguageTest, ExplicitTreeInEachLanguageIsClearedLikeTheEnglishOne) {
  // The English run is the yardstick: each later language must print exactly the same output. The
  // four are one plain notification, two in the stack and one banner.
  ASSERT_TRUE(start(windowsScenario({languageWindow("", builtInWords("en"), 25)})));
  const DismissRun english = dismiss();
  expectCleanSweep(english, 4);
  sim_.stop();

  const char* const kLanguages[] = {"de", "fr", "pl",    "cs",    "vi", "ru", "uk", "kk", "el", "ar",
                                    "he", "ja", "zh_CN", "zh_TW", "ko", "th", "hi", "tr", "sl", "pt_BR"};
  for (const char* language : kLanguages) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(start(windowsScenario({languageWindow("", builtInWords(language), 25)}, language)));
    const DismissRun run = dismiss();
    expectCleanSweep(run, 4);
    EXPECT_EQ(run.out, english.out);
    EXPECT_EQ(run.err, "");
    sim_.stop();
  }
}

// Every language's words are on screen at once, so a decoy word in one language that reads as a
// closing word in another would be pressed and counted. The language prefix keeps element ids
// distinct across windows.
TEST_F(LanguageTest, EveryBuiltInLanguageInOneCenter) {
  ojson windows = ojson::array();
  double top = 25;
  for (const HMNotificationCenterStrings& row : HMBuiltInNotificationCenterStrings()) {
    const std::string language(row.language);
    windows.push_back(languageWindow(language + "-", builtInWords(language.c_str()), top));
    // Each window is 260 high, so a step of 300 leaves a gap of 40 and no two overlap.
    top += 300;
  }
  ASSERT_TRUE(start(windowsScenario(windows)));
  expectCleanSweep(dismiss(), 4 * static_cast<int64_t>(windows.size()));
}

// Ten in all, the number the sweeps expect: 4 + 2 + 1 + 3, where the entry without a count stands
// for one. Change both together.
ojson mixedNotifications() {
  return ojson::array({
      {{"app", "Mail"}, {"title", "Newsletter"}, {"body", "This week"}, {"count", 4}},
      {{"app", "Messages"}, {"title", "Ana"}, {"body", "Coming tonight?"}, {"count", 2}},
      {{"app", "Calendar"}, {"title", "Standup"}, {"body", "In 5 minutes"}, {"alert", true}},
      {{"app", "Slack"}, {"title", "#build"}, {"body", "Pipeline green"}, {"count", 3}, {"stack", true}},
  });
}

TEST_F(LanguageTest, ProfilesDrawnInALanguageAreCleared) {
  struct Case {
    const char* profile;
    const char* language;
  };
  const Case kCases[] = {{"catalina", "ru"}, {"sonoma", "th"},  {"sequoia", "de"},  {"tahoe", "ja"},
                         {"sonoma", "tr"},   {"sequoia", "ar"}, {"catalina", "el"}, {"tahoe", "pt-BR"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.profile) + " " + c.language);
    ASSERT_TRUE(start({{"profile", c.profile},
                       {"language", c.language},
                       {"latency", {{"removal", 0.01}}},
                       {"notifications", mixedNotifications()}}));
    // Taken before the sweep, to prove that the profile was drawn in the language; otherwise an
    // English drawing would pass unnoticed. dump() leaves non-ASCII text as UTF-8, so the word can
    // be searched for directly. The quotes around Close limit the second search to a string that
    // is exactly that word.
    const std::string tree = sim_.tree().dump();
    const Words w = builtInWords(c.language);
    EXPECT_NE(tree.find(w.close), std::string::npos);
    EXPECT_EQ(tree.find("\"Close\""), std::string::npos);
    expectCleanSweep(dismiss(), 10);
    sim_.stop();
  }
}

// ---- the root's table ----

const std::vector<hmtest::LocEntry> kMadeUpTable = {
    {"xx",
     {{"Notification Center", "Zorblat Hub"},
      {"Close", "Vrusk"},
      {"Clear All", "Omnivrusk Tak"},
      {"Show Details", "Plimb Deet"},
      {"Options", "Quozzle"},
      {"Reply", "Blart"},
      {"Open", "Yawp"}}},
};

TEST_F(LanguageTest, LanguageOnlyTheRootsTableKnowsIsDrawnAndCleared) {
  // Written before the start, because hmsim supplies a table of its own when none is there, as the
  // self-check test below shows with 41 languages.
  hmtest::WriteLocTable(tablePath(), kMadeUpTable, hmtest::PlistForm::binary);
  // The same words as in kMadeUpTable, in the order of the fields of Words; keep the two in step.
  const Words w = {"Zorblat Hub", "Vrusk", "Omnivrusk Tak", "Plimb Deet", "Quozzle", "Blart", "Yawp"};
  for (const char* profile : {"catalina", "sonoma", "sequoia", "tahoe"}) {
    SCOPED_TRACE(profile);
    ASSERT_TRUE(start({{"profile", profile},
                       {"language", "xx"},
                       {"latency", {{"removal", 0.01}}},
                       {"notifications", mixedNotifications()}}));
    const std::string tree = sim_.tree().dump();
    EXPECT_NE(tree.find("Vrusk"), std::string::npos);
    EXPECT_EQ(tree.find("Close"), std::string::npos);
    // One language in the table means that the product read the made-up table and not hmsim's own,
    // which would count 41.
    EXPECT_EQ(selfCheckWords(), "words=table:1 builtin:41");
    expectCleanSweep(dismiss(), 10);
    sim_.stop();
  }
  // The explicit tree too, and the table was used as it stood.
  ASSERT_TRUE(start(windowsScenario({languageWindow("", w, 25)}, "xx")));
  expectCleanSweep(dismiss(), 4);
  sim_.stop();
  EXPECT_EQ(hmtest::ReadFile(tablePath()).substr(0, 6), "bplist");

  // Without the table the same words mean nothing: they came from it.
  ASSERT_TRUE(start({{"profile", "sonoma"}, {"language", "xx"}, {"notifications", mixedNotifications()}}));
  // Removed only after the start, so the center is already set up in the made-up language when the
  // product finds no table.
  std::filesystem::remove(tablePath());
  const DismissRun blind = dismiss();
  EXPECT_EQ(blind.out.find("success"), std::string::npos) << blind.out;
  EXPECT_EQ(blind.state["notifications"]["remaining"].get<int64_t>(), 10);
  // No presses at all: faced with words it does not know, the product must leave the notifications
  // alone rather than guess.
  EXPECT_EQ(blind.state["calls"]["performAction"].get<int64_t>(), 0);
}

TEST_F(LanguageTest, SelfCheckCountsHmsimsOwnTable) {
  ASSERT_TRUE(start({{"profile", "sonoma"}, {"language", "de"}}));
  EXPECT_EQ(selfCheckWords(), "words=table:41 builtin:41");
}

// Tables a reader cannot use: the program falls back to its built-in words,
// silently; hmsim draws German from its own strings.
TEST_F(LanguageTest, UnusableTableFallsBackToBuiltInWordsSilently) {
  // The length is given because the text begins with a zero byte, where a plain C string would
  // end: 4 + 8 + 4 = 16 bytes. The literal is split because b is a hex digit and would otherwise
  // be read as part of the escape before it.
  const std::string binaryGarbage(
      "\x00\x01\xff\xfe"
      "bplist00\x00\x9c\xa7\x13",
      16);
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> install;  // before start
    // Needed for the missing table: with nothing installed, hmsim puts its own in place at the
    // start, so the file can only be taken away afterwards.
    bool removeAfterStart;
  };
  const Case kCases[] = {
      {"missing", [](const std::string&) {}, true},
      {"a directory", [](const std::string& path) { std::filesystem::create_directories(path); }, false},
      {"a dangling link",
       [this](const std::string& path) {
         // Creating a link does not create its parent directories. The link's target is never
         // written by this test.
         std::filesystem::create_directories(std::filesystem::path(path).parent_path());
         std::filesystem::create_symlink(env_.path("nowhere.loctable"), path);
       },
       false},
      {"an array holding itself a million times",
       [](const std::string& path) {
         std::filesystem::create_directories(std::filesystem::path(path).parent_path());
         hmtest::WriteFile(path, hmtest::SelfHoldingPropertyList());
       },
       false},
      {"binary garbage",
       [&](const std::string& path) {
         std::filesystem::create_directories(std::filesystem::path(path).parent_path());
         hmtest::WriteFile(path, binaryGarbage);
       },
       false},
      {"empty",
       [](const std::string& path) {
         std::filesystem::create_directories(std::filesystem::path(path).parent_path());
         hmtest::WriteFile(path, "");
       },
       false},
      {"malformed xml",
       [](const std::string& path) {
         std::filesystem::create_directories(std::filesystem::path(path).parent_path());
         hmtest::WriteFile(
             path, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>de</key><dict><key>Close");
       },
       false},
      {"a list at the top",
       [](const std::string& path) {
         std::filesystem::create_directories(std::filesystem::path(path).parent_path());
         hmtest::WriteFile(path,
                           "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><dict><key>Close</key>"
                           "<string>Vrusk</string></dict></array></plist>");
       },
       false},
      {"languages that are not dictionaries",
       [](const std::string& path) {
         hmtest::WriteLocTable(path, {{"de", {{"<string>", "Schließen"}}}, {"xx", {{"Close", "<int>"}}}},
                               hmtest::PlistForm::xml);
       },
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Clears whatever the last case or hmsim left, be it a file, a directory or a link; a link is
    // removed itself, not followed. Creating the symlink would fail if something still stood at
    // the path.
    std::filesystem::remove_all(tablePath());
    c.install(tablePath());
    ASSERT_TRUE(start({{"profile", "sonoma"},
                       {"language", "de"},
                       {"latency", {{"removal", 0.01}}},
                       {"notifications", mixedNotifications()}}));
    if (c.removeAfterStart) std::filesystem::remove(tablePath());
    EXPECT_NE(sim_.tree().dump().find("Schließen"), std::string::npos);
    // table:0 shows that nothing was taken from the table, so the clean sweep that follows rests
    // on the built-in words alone.
    EXPECT_EQ(selfCheckWords(), "words=table:0 builtin:41");
    const DismissRun run = dismiss();
    expectCleanSweep(run, 10);
    EXPECT_EQ(run.err, "");
    sim_.stop();
  }
}

}  // namespace
