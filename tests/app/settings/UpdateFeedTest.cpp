/*
 * Checks how TRNReadUpdateFeed turns the body of an update feed into a verdict, and which texts
 * that verdict shows. A helper puts JSON bodies together from raw value fragments, and a table
 * runs them against a running build and compares kind, build and version. Kind 0 means up to date,
 * 1 a newer build to download and 3 a feed that can't be used. The later tests pin the wording for
 * each kind, for a given product name and way of installing, and the counting of UTF-16 units.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/UpdateFeed.h"

namespace {

const std::string kUnusableTitle = "Couldn't check for updates.";
// Ends in the page used when the caller passes none; a fourth argument to TRNReadUpdateFeed
// replaces it.
const std::string kUnusableMessage = "Try again later, or get the newest version at https://hollowmere.org.";

// 32 and 33 UTF-16 code units of two-byte characters: 64 and 66 bytes.
std::string repeated(const std::string& unit, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += unit;
  return text;
}
// These must stay above kCases: objects at namespace scope that need code to run are set up in
// order of definition within a file, and the table copies both strings.
const std::string kVersion32 = repeated("é", 32);
const std::string kVersion33 = repeated("é", 33);

// Each argument is raw JSON, so a string value brings its own quotes, and an empty argument leaves
// its key out. feed("\"7\"", "7.9") gives version "7", build 7.9 and the default released time.
std::string feed(const std::string& version, const std::string& build,
                 const std::string& released = "1766000000") {
  std::string body = "{";
  if (!version.empty()) body += "\"version\": " + version + ",";
  if (!build.empty()) body += "\"build\": " + build + ",";
  if (!released.empty()) body += "\"released\": " + released + ",";
  // Written last and without a comma, so the body stays valid JSON whichever keys were left out
  // above.
  body += "\"notes\": \"ignored\"}";
  return body;
}

struct Case {
  const char* name;
  // No value stands for no body at all, which is a separate case from a body of no characters.
  std::optional<std::string> body;
  int64_t runningBuild;
  int64_t kind;
  // Rows of kind 3 expect 0 here and no version, even where the feed held a good value for one of
  // them.
  int64_t build;
  std::optional<std::string> version;
};

// Rows sit on both sides of a limit. A build of 7.9 loses its fraction before it is compared: 7
// against 7 is up to date, 7 against 6 is newer. Sixteen astral characters make 32 units and pass;
// one more letter makes 33. The build of -5 meets a running build of -10, so it would count as
// newer if its sign did not rule it out.
const Case kCases[] = {
    {"equal build is up to date", feed("\"1.0.0\"", "100"), 100, 0, 100, "1.0.0"},
    {"one greater is available", feed("\"1.0.1\"", "101"), 100, 1, 101, "1.0.1"},
    {"smaller is up to date", feed("\"0.9\"", "99"), 100, 0, 99, "0.9"},
    {"running build 0 takes any feed", feed("\"0.1\"", "1"), 0, 1, 1, "0.1"},
    {"build as a string", feed("\"1.0.1\"", "\"101\""), 100, 3, 0, std::nullopt},
    {"build 7.9 counts as 7", feed("\"7\"", "7.9"), 7, 0, 7, "7"},
    {"build 7.9 against 6", feed("\"7\"", "7.9"), 6, 1, 7, "7"},
    {"version of 32 code units", feed("\"" + kVersion32 + "\"", "101"), 100, 1, 101, kVersion32},
    {"version of 33 code units", feed("\"" + kVersion33 + "\"", "101"), 100, 3, 0, std::nullopt},
    {"version astral pair counts two", feed("\"" + repeated("😀", 16) + "\"", "101"), 100, 1, 101,
     repeated("😀", 16)},
    {"version astral over 32", feed("\"" + repeated("😀", 16) + "a\"", "101"), 100, 3, 0, std::nullopt},
    {"empty version", feed("\"\"", "101"), 100, 3, 0, std::nullopt},
    {"version not a string", feed("1.1", "101"), 100, 3, 0, std::nullopt},
    {"version missing", feed("", "101"), 100, 3, 0, std::nullopt},
    {"build 0", feed("\"1.0\"", "0"), 0, 3, 0, std::nullopt},
    {"build negative", feed("\"1.0\"", "-5"), -10, 3, 0, std::nullopt},
    {"build true is no number", feed("\"1.0\"", "true"), 0, 3, 0, std::nullopt},
    {"build missing", feed("\"1.0\"", ""), 0, 3, 0, std::nullopt},
    {"released missing", feed("\"1.0\"", "101", ""), 100, 3, 0, std::nullopt},
    {"released 0", feed("\"1.0\"", "101", "0"), 100, 3, 0, std::nullopt},
    {"released a string", feed("\"1.0\"", "101", "\"2026\""), 100, 3, 0, std::nullopt},
    {"released fraction above 1", feed("\"1.0\"", "101", "1.5"), 100, 1, 101, "1.0"},
    {"not JSON", std::string("<html>not found</html>"), 100, 3, 0, std::nullopt},
    {"truncated JSON", std::string("{\"version\": \"1.0\", \"build\": 1"), 100, 3, 0, std::nullopt},
    {"not an object", std::string("[\"1.0\", 101, 1766000000]"), 100, 3, 0, std::nullopt},
    {"empty body", std::string(), 100, 3, 0, std::nullopt},
    {"no body", std::nullopt, 100, 3, 0, std::nullopt},
};

TEST(UpdateFeed, VerdictForEachFeed) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The running version stays "1.0.0" for each row because the build alone decides: version 0.1
    // with build 1 is still offered to a running build of 0.
    TRNUpdateVerdict verdict = TRNReadUpdateFeed(c.body, "1.0.0", c.runningBuild);
    EXPECT_EQ(verdict.kind(), c.kind);
    EXPECT_EQ(verdict.build(), c.build);
    EXPECT_EQ(verdict.version(), c.version);
    EXPECT_EQ(verdict.offersDownload(), c.kind == 1);
    // The texts are the same whatever made the feed unusable, so one pair of constants serves all
    // these rows.
    if (c.kind == 3) {
      EXPECT_EQ(verdict.title(), kUnusableTitle);
      EXPECT_EQ(verdict.message(), kUnusableMessage);
    }
  }
}

TEST(UpdateFeed, TextsNameTheVersions) {
  TRNUpdateVerdict available = TRNReadUpdateFeed(feed("\"2.0\"", "200"), "1.0.0", 100);
  EXPECT_EQ(available.title(), "Hollowmere 2.0 is available.");
  // rfind with position 0 can match only at the start, so this is a "starts with" check; the full
  // message is compared in the next test.
  EXPECT_EQ(available.message().rfind(
                "You have 1.0.0. Open the download and drag Hollowmere to Applications to replace it; ", 0),
            0u)
      << available.message();

  TRNUpdateVerdict upToDate = TRNReadUpdateFeed(feed("\"2.0\"", "200"), "2.0", 200);
  EXPECT_EQ(upToDate.title(), "Hollowmere is up to date.");
  EXPECT_EQ(upToDate.message(), "You have version 2.0 (200), the newest one.");

  TRNUpdateVerdict unusable = TRNReadUpdateFeed(std::nullopt, "1.0", 1, "https://example.test");
  EXPECT_EQ(unusable.message(), "Try again later, or get the newest version at https://example.test.");
}

// The texts name the product they were given, and a desktop's wording
// installs a package instead of dragging the application.
TEST(UpdateFeed, TextsFollowTheProductAndTheWayItIsInstalled) {
  // This type and the table below hide the ones of the same names at namespace scope.
  struct Case {
    const char* name;
    // The second field picks the text: false for dragging the application, true for installing a
    // package.
    TRNUpdateWording wording;
    int64_t runningBuild;
    const char* title;
    const char* message;
  };
  // The last row has equal builds, 200 and 200, but different versions: the message names the
  // running 1.0.0, not the feed's 2.0.
  const Case kCases[] = {
      {"available, dragged",
       {"Hollowmere", false},
       100,
       "Hollowmere 2.0 is available.",
       "You have 1.0.0. Open the download and drag Hollowmere to Applications to replace it; "
       "your settings stay as they are."},
      {"available, package",
       {"Hollowmere", true},
       100,
       "Hollowmere 2.0 is available.",
       "You have 1.0.0. Download the new package and install it; your settings stay as they are."},
      {"up to date, other name",
       {"Hollowmere Beta", true},
       200,
       "Hollowmere Beta is up to date.",
       "You have version 1.0.0 (200), the newest one."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The page is spelled out because the wording comes after it in the argument list.
    TRNUpdateVerdict verdict = TRNReadUpdateFeed(feed("\"2.0\"", "200"), "1.0.0", c.runningBuild,
                                                 kTRNDefaultProductPageURL, c.wording);
    EXPECT_EQ(verdict.title(), c.title);
    EXPECT_EQ(verdict.message(), c.message);
    EXPECT_EQ(verdict.title().find("Tarnwick"), std::string::npos);
  }
}

// The characters take two, three and four bytes in UTF-8, yet count 1, 1 and 2: the last lies
// outside the basic plane and needs a surrogate pair.
TEST(UpdateFeed, CountsUtf16CodeUnits) {
  EXPECT_EQ(TRNUTF16Length(""), 0u);
  EXPECT_EQ(TRNUTF16Length("abc"), 3u);
  EXPECT_EQ(TRNUTF16Length("é€"), 2u);
  EXPECT_EQ(TRNUTF16Length("😀"), 2u);
}

}  // namespace
