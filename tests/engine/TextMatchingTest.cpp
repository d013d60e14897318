// Lower-casing, compaction, substring matching and UTF-16 cuts.
#include <gtest/gtest.h>

#include <array>

#include "engine/TargetScan.h"
#include "engine/TextMatching.h"

namespace {

// Checks the text rules that scanning and matching rest on: full Unicode lower-casing, folding of
// white space, substring word lists, cuts counted in UTF-16 code units, the choice of a dismiss
// action, and the joining of context. Text goes in and comes out as UTF-8, with hex escapes where
// the exact bytes matter. Tests with many inputs walk a table and name the row through
// SCOPED_TRACE, so a failure tells which row broke.
TEST(TextMatching, LowercaseIsFullMappingIndependentOfLocale) {
  struct Case {
    const char* name;
    const char* text;
    const char* lower;
  };
  const Case kCases[] = {
      {"ascii", "AXButton CLOSE", "axbutton close"},
      {"german sharp s stays", "STRASSE ß", "strasse ß"},
      {"greek final sigma", "ΣΊΣΥΦΟΣ", "σίσυφος"},
      // Dotted capital I maps to i + combining dot outside Turkish rules.
      {"dotted capital I", "\xC4\xB0", "i\xCC\x87"},
      {"dotless capital I is plain i", "I", "i"},
      {"cyrillic", "ЗАКРЫТЬ", "закрыть"},
      {"empty", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMLowercase(c.text), c.lower);
  }
}

TEST(TextMatching, CompactSnapshotFoldsEveryWhiteSpaceClass) {
  struct Case {
    const char* name;
    const char* text;
    const char* compact;
  };
  // A literal is split where b follows a hex escape, since b is itself a hex digit and would be
  // read as part of the escape. Runs shrink to one space and blanks at the ends go.
  const Case kCases[] = {
      {"tabs and newlines", "\t a\n\n b \r\n", "a b"},
      {"vertical tab and form feed", "a\x0b\x0c b", "a b"},
      {"next line U+0085",
       "a\xC2\x85"
       "b",
       "a b"},
      {"no-break space Zs",
       "a\xC2\xA0\xC2\xA0"
       "b",
       "a b"},
      {"ideographic space Zs",
       "a\xE3\x80\x80"
       "b",
       "a b"},
      {"line separator Zl",
       "a\xE2\x80\xA8"
       "b",
       "a b"},
      {"paragraph separator Zp",
       "a\xE2\x80\xA9"
       "b",
       "a b"},
      {"only blanks", " \t\n ", ""},
      {"zero width space is not white space",
       "a\xE2\x80\x8B"
       "b",
       "a\xE2\x80\x8B"
       "b"},
      {"already compact", "axbutton button close", "axbutton button close"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMCompactSnapshot(c.text), c.compact);
  }
}

TEST(TextMatching, ContainsAnyMatchesPlainSubstringsAfterLowercasing) {
  struct Case {
    const char* name;
    const char* text;
    bool negative;
  };
  // Words match anywhere in the text, without word boundaries, so Preview is negative because of
  // view.
  const Case kCases[] = {
      {"view inside preview", "Preview of the message", true},
      {"call inside recall", "RECALL", true},
      {"upper case reply", "AXButton REPLY", true},
      {"clear menu", "Clear Menu", true},
      {"close alone", "axbutton button close", false},
      {"empty", "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMStringContainsAny(c.text, kHMNegativeWords), c.negative);
  }
  EXPECT_TRUE(HMStringContainsAny("Name:Close\nTarget:0x0\nSelector:(null)", kHMDismissWords));
  EXPECT_FALSE(HMStringContainsAny("AXPress", kHMDismissWords));
  // The two lists differ: a symbol name such as xmark.circle is a close hint, yet holds no dismiss
  // word.
  EXPECT_TRUE(HMStringContainsAny("xmark.circle", kHMCloseWords));
  EXPECT_FALSE(HMStringContainsAny("xmark.circle", kHMDismissWords));
}

TEST(TextMatching, UTF16Cuts) {
  const std::string astral = "\xF0\x9F\x98\x80";  // U+1F600, two code units
  EXPECT_EQ(HMUTF16Prefix(std::string(200, 'a'), 180), std::string(180, 'a'));
  // The limit counts code units, not bytes: each é is one unit but two bytes, so a limit of 2
  // keeps four bytes.
  EXPECT_EQ(HMUTF16Prefix("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
  // A cut in the middle of a pair leaves the pair out.
  EXPECT_EQ(HMUTF16Prefix("ab" + astral, 3), "ab");
  EXPECT_EQ(HMUTF16Prefix("ab" + astral, 4), "ab" + astral);
}

TEST(TextMatching, ActionAndSubroleRules) {
  struct Case {
    const char* name;
    std::vector<std::string> actions;
    std::optional<std::string> chosen;
  };
  // The action comes back exactly as the element gave it, case and extra lines included. The order
  // of the element's list decides, not the order of the words, and a plain AXPress is no explicit
  // dismissal.
  const Case kCases[] = {
      {"press only", {"AXPress"}, std::nullopt},
      {"close after press", {"AXPress", "AXClose"}, "AXClose"},
      {"custom close kept whole",
       {"AXPress", "Name:Show Details\nTarget:0x0\nSelector:(null)",
        "Name:Close\nTarget:0x0\nSelector:(null)"},
       "Name:Close\nTarget:0x0\nSelector:(null)"},
      {"first in element order", {"Name:Clear All", "Name:Close"}, "Name:Clear All"},
      {"dismiss in any case", {"DISMISS"}, "DISMISS"},
      {"none", {}, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMExplicitDismissAction(c.actions), c.chosen);
  }
  EXPECT_TRUE(HMIsNotificationBannerSubrole("AXNotificationCenterAlert"));
  EXPECT_TRUE(HMIsNotificationBannerSubrole("axnotificationcenterbanner"));
  EXPECT_FALSE(HMIsNotificationBannerSubrole("AXNotification"));
  EXPECT_FALSE(HMIsNotificationContext(""));
  EXPECT_TRUE(HMIsNotificationContext("axgroup From iPhone"));
  EXPECT_TRUE(HMIsNotificationContext("stacked"));
  EXPECT_FALSE(HMIsNotificationContext("axwindow axgroup"));
}

TEST(TextMatching, ContextJoinsCompactedAncestorsAndOwnText) {
  EXPECT_EQ(HMJoinContext("", "axwindow"), "axwindow");
  EXPECT_EQ(HMJoinContext("axwindow  notification\tcenter", "axbutton"),
            "axwindow notification center axbutton");
  // The joining space stays when the own text is empty, whereas empty ancestors add none in front.
  EXPECT_EQ(HMJoinContext("axwindow", ""), "axwindow ");
}

}  // namespace
