// Which button of a bubble is the server's own close control.
#include <gtest/gtest.h>

#include <atspi/atspi-constants.h>

#include "platform/desktop/ServerShape.h"

namespace hmdesktop {
namespace {

// A child in shorthand. The description may be left out, as it matters only where a server
// describes its buttons.
struct Child {
  uint32_t role;
  const char* name;
  const char* description = "";
};

// Builds a listing as if it had been read from a server. The children and their facts are parallel
// lists, so both must grow by one for each child; an index into one is an index into the other.
Listing ListingOf(uint32_t role, bool topLevel, std::initializer_list<Child> children) {
  Listing listing;
  listing.object.role = role;
  listing.topLevel = topLevel;
  int n = 0;
  for (const Child& child : children) {
    // The running number gives each child a path of its own: /o/0, /o/1 and so on.
    listing.children.push_back({":1.1", "/o/" + std::to_string(n++)});
    FactsResult facts;
    facts.status = CallStatus::ok;
    facts.facts.role = child.role;
    facts.facts.name = child.name;
    facts.facts.description = child.description;
    listing.facts.push_back(facts);
  }
  return listing;
}

constexpr uint32_t kButton = ATSPI_ROLE_PUSH_BUTTON;
constexpr uint32_t kLabel = ATSPI_ROLE_LABEL;

// The two expectations are independent: a nested MATE window has a close control at 0 and still is
// no bubble, because it is not top level.
struct Case {
  const char* name;
  const char* program;
  Listing listing;
  // The texts accepted for the close control, possibly in several languages. They are button names
  // for Plasma and LXQt, whole description sentences for MATE.
  std::vector<std::string> closeNames;
  bool bubble;
  int close;  // index of the close control, -1 for none
};

TEST(ServerShape, TheServersOwnCloseControlNeverAnAction) {
  // Position decides as much as the name. In the first case the buttons at 3 and 5 are both called
  // "Close"; 3 comes before the notification and is the header's, 5 comes after it and is an
  // action. In the MATE case the button named "Close" at 0 is passed over for the nameless one at
  // 1, whose description matches.
  const Case kCases[] = {
      {"plasma header close",
       "plasmawindowed",
       ListingOf(ATSPI_ROLE_FRAME, true,
                 {{kLabel, "app"},
                  {kButton, "Configure", "app"},
                  {kButton, "Minimize", "app"},
                  {kButton, "Close", "app"},
                  {ATSPI_ROLE_NOTIFICATION, "Lunch"},
                  {kButton, "Close"}}),
       {"Close"},
       true,
       3},
      // Its header in German; the application's "Close" after the text is an action.
      {"plasma action named like the header's",
       "plasmashell",
       ListingOf(ATSPI_ROLE_FRAME, true,
                 {{kButton, "Schließen", "app"}, {ATSPI_ROLE_NOTIFICATION, "Lunch"}, {kButton, "Close"}}),
       {"Close", "Schließen"},
       true,
       0},
      {"plasma only the action",
       "plasmawindowed",
       ListingOf(ATSPI_ROLE_FRAME, true, {{kButton, "Einrichten"}, {ATSPI_ROLE_NOTIFICATION, "Lunch"}, {kButton, "Close"}}),
       {"Close"},
       true,
       -1},
      {"plasma applet window",
       "plasmawindowed",
       ListingOf(ATSPI_ROLE_FRAME, true, {{kLabel, ""}, {ATSPI_ROLE_LEVEL_BAR, ""}}),
       {"Close"},
       false,
       -1},
      {"plasma nested frame",
       "plasmawindowed",
       ListingOf(ATSPI_ROLE_FRAME, false, {{kButton, "Close"}, {ATSPI_ROLE_NOTIFICATION, "Lunch"}}),
       {"Close"},
       false,
       -1},
      {"lxqt bubble",
       "lxqt-notificationd",
       ListingOf(ATSPI_ROLE_FILLER, false,
                 {{kLabel, "app"}, {kLabel, "Lunch"}, {kButton, "x"}, {ATSPI_ROLE_FILLER, ""}}),
       {"x"},
       true,
       2},
      // The row of the application's actions has no texts of its own.
      {"lxqt action row",
       "lxqt-notificationd",
       ListingOf(ATSPI_ROLE_FILLER, false, {{kButton, "Yes"}, {kButton, "x"}}),
       {"x"},
       false,
       -1},
      {"lxqt container",
       "lxqt-notificationd",
       ListingOf(ATSPI_ROLE_FILLER, true, {{ATSPI_ROLE_FILLER, ""}}),
       {"x"},
       false,
       -1},
      {"mate by its sentence",
       "mate-notification-daemon",
       ListingOf(ATSPI_ROLE_WINDOW, true,
                 {{kButton, "Close"}, {kButton, "", "Schließt die Benachrichtigung."}, {kLabel, "Lunch"}}),
       {"Closes the notification.", "Schließt die Benachrichtigung."},
       true,
       1},
      {"mate nested window",
       "mate-notification-daemon",
       ListingOf(ATSPI_ROLE_WINDOW, false, {{kButton, "", "Closes the notification."}}),
       {"Closes the notification."},
       false,
       0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ServerShape shape = ShapeOfServer(c.program);
    EXPECT_EQ(IsBubble(shape, c.listing, c.closeNames), c.bubble);
    const std::optional<size_t> close = CloseControlAmong(shape, c.listing, c.closeNames);
    // A missing index becomes -1, so that one comparison covers both outcomes.
    EXPECT_EQ(close ? int(*close) : -1, c.close);
  }
}

TEST(ServerShape, CloseSentenceOnlyWhereTheServerDescribesItsButtons) {
  ObjectFacts button;
  button.role = kButton;
  // Written with a small c while the accepted sentence has a capital one: the comparison must not
  // depend on that.
  button.description = "closes the notification.";
  EXPECT_TRUE(DescribedAsClose(ShapeOfServer("notification-daemon"), button, {"Closes the notification."}));
  // The button and the sentence are unchanged; only the program differs, so the refusal comes from
  // the server's shape.
  EXPECT_FALSE(DescribedAsClose(ShapeOfServer("plasmawindowed"), button, {"Closes the notification."}));
  // The right description on a label is not enough, as a close control has to be a button.
  button.role = kLabel;
  EXPECT_FALSE(DescribedAsClose(ShapeOfServer("notification-daemon"), button, {"Closes the notification."}));
}

}  // namespace
}  // namespace hmdesktop
