// The system's close and clear phrases: the name itself, never a name that
// says more.
#include <gtest/gtest.h>

#include "engine/ClosePhrases.h"
#include "engine/TargetScan.h"

namespace {

TEST(ClosePhrases, OnlyTheSystemsPhraseAloneOrWithItsApp) {
  // The third argument adds a phrase to the built-in ones, and the "Closes the notification." row
  // relies on it.
  const HMClosePhrases phrases =
      HMBuildClosePhrases(nullptr, HMBuiltInNotificationCenterStrings(), {"Closes the notification."});
  struct Case {
    const char* text;
    const char* app;
    bool phrase;
  };
  // Case, extra blanks and a closing full stop or ellipsis do not matter, but any additional word
  // does unless it belongs to the app's name. "Clear all Mail notifications" thus matches for
  // Mail, and fails for Notes or when no app is given.
  const Case kCases[] = {
      {"Close", "", true},
      {"  CLEAR   all ", "", true},
      {"Clear All…", "", true},
      {"Close.", "", true},
      {"Schließen", "", true},
      {"Alle entfernen", "", true},
      {"閉じる", "", true},
      {"Closes the notification.", "", true},
      {"Clear all Mail notifications", "Mail", true},
      {"Mail – Clear All", "Mail", true},
      {"Clear all Mail notifications", "Notes", false},
      {"Clear all Mail notifications", "", false},
      {"Close Issue", "GitHub", false},
      {"Close Issue", "Issue", true},  // the app's own name is all it adds
      {"Dismiss Timer", "Clock", false},
      {"Clear History", "Safari", false},
      {"Close the windows", "Reminders", false},
      {"Delete", "Mail", false},
      {"Closed", "", false},
      {"", "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(phrases.matches(c.text, c.app), c.phrase);
  }
}

TEST(ClosePhrases, ActionsByTheNameTheyShow) {
  const HMClosePhrases phrases = HMBuildClosePhrases(nullptr, HMBuiltInNotificationCenterStrings());
  struct Case {
    const char* action;
    bool phrase;
  };
  // A custom action is judged by its shown name, a system action by its identifier in any case.
  // AXCancel is not taken as a way to close.
  const Case kCases[] = {
      {"Name:Close\nTarget:0x0\nSelector:(null)", true},
      {"Name:Clear All\nTarget:0x0\nSelector:(null)", true},
      {"Name:Close Issue\nTarget:0x0\nSelector:(null)", false},
      {"Name:Clear History\nTarget:0x0\nSelector:(null)", false},
      {"AXDismiss", true},
      {"AXClose", true},
      {"AXPress", false},
      {"AXCancel", false},
      {"DISMISS", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.action);
    EXPECT_EQ(phrases.matchesAction(c.action), c.phrase);
  }
  // The shown name ends at the first line break, so target and selector never take part in the
  // match.
  EXPECT_EQ(HMActionShownName("Name:Close Issue\nTarget:0x0\nSelector:(null)"), "Close Issue");
}

TEST(ClosePhrases, TheSystemsActionWhateverItsPlaceInTheList) {
  const std::string close = "Name:Close\nTarget:0x0\nSelector:(null)";
  // The match stands last, behind two close-worded app actions, and comes back as the full string,
  // ready to compare with the element's action list.
  EXPECT_EQ(HMExplicitDismissAction({"AXPress", "Name:Close Issue\nTarget:0x0\nSelector:(null)",
                                     "Name:Clear History\nTarget:0x0\nSelector:(null)", close}),
            close);
  // With no system phrase in the list the result is empty; the nearest close-worded action is not
  // used instead.
  EXPECT_EQ(HMExplicitDismissAction({"Name:Dismiss Timer", "Name:Close Issue"}), std::nullopt);
}

}  // namespace
