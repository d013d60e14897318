// Each profile's tree as a trusted client in another process than hmsim
// reads it: roles on the way down, subroles, descriptions, frames and the
// full custom action names.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ax/AxFixture.h"

namespace {

using axtest::AxFixture;

// The frame test at the end loops over these names, while the layout test takes its own from
// kCases, so a new profile has to be added in both.
const char* const kHMProfileNames[] = {"catalina", "sonoma", "sequoia", "tahoe"};
// The whole three-line string is the action's name. Tests compare it in full and hand it unchanged
// to AXUIElementPerformAction, so a shortened "Close" would not match.
const std::string kClose = "Name:Close\nTarget:0x0\nSelector:(null)";
const std::string kClearAll = "Name:Clear All\nTarget:0x0\nSelector:(null)";
const std::string kShowDetails = "Name:Show Details\nTarget:0x0\nSelector:(null)";

// Searches depth first and keeps the roles of the elements it is inside at that moment, so at the
// hit path holds the ancestors from the window down. Sonoma's first notification gives AXWindow,
// AXGroup, AXScrollArea, AXGroup. A target that is itself a window gives an empty list, and so
// does one that is not found.
std::vector<std::string> RolesAbove(AXUIElementRef app, AXUIElementRef target) {
  // Walk down from the windows and remember the path to target.
  std::vector<std::string> path;
  std::function<bool(AXUIElementRef)> walk = [&](AXUIElementRef e) -> bool {
    // Compared before the push, so the target's own role stays out of the path. CFEqual asks
    // whether both references mean the same element; two reads of the tree need not return the
    // same pointer.
    if (CFEqual(reinterpret_cast<CFTypeRef>(e), reinterpret_cast<CFTypeRef>(target))) return true;
    path.push_back(HMStringAttribute(e, "AXRole").value_or("?"));
    for (auto& child : axtest::Elements(e, "AXChildren"))
      if (walk(child.get())) return true;
    path.pop_back();
    return false;
  };
  for (auto& w : axtest::Elements(app, "AXWindows"))
    if (walk(w.get())) return path;
  return {};
}

struct Case {
  const char* profile;
  std::vector<std::string> rolesAbove;  // window down to the notification's parent
  const char* role;
  // Null skips the check, as for catalina.
  const char* description;           // of the notification element
  std::vector<std::string> actions;  // of the notification element
  bool closeButtonInTree;
};

const Case kCases[] = {
    {"catalina", {}, "AXWindow", nullptr, {}, true},
    {"sonoma",
     {"AXWindow", "AXGroup", "AXScrollArea", "AXGroup"},
     "AXGroup",
     "Mail, Lunch, See you at noon",
     {"AXPress", kClose, kShowDetails},
     false},
    {"sequoia",
     {"AXWindow", "AXGroup", "AXGroup", "AXScrollArea"},
     "AXGroup",
     "Mail, Lunch, See you at noon",
     {"AXPress", kClose, kShowDetails},
     true},
    {"tahoe",
     {"AXWindow", "AXGroup", "AXGroup", "AXScrollArea"},
     "AXGroup",
     "Mail, Lunch, See you at noon",
     {"AXPress", kClose, kShowDetails},
     false},
};

class ProfileTreeTest : public AxFixture {};

TEST_F(ProfileTreeTest, EachProfileDrawsItsLayout) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.profile);
    StartSim(std::string(R"({"profile":")") + c.profile +
             R"(","notifications":[{"app":"Mail","title":"Lunch","body":"See you at noon","count":2},
                {"app":"Slack","title":"Standup","body":"in 5"}]})");
    auto notifications = axtest::Matching(app.get(), axtest::IsNotificationSubrole);
    // Mail's count of 2 and the single Slack entry make 3. The check is fatal because front()
    // below needs a non-empty vector.
    ASSERT_EQ(notifications.size(), 3u);
    AXUIElementRef first = notifications.front().get();
    EXPECT_EQ(HMStringAttribute(first, "AXRole"), c.role);
    EXPECT_EQ(RolesAbove(app.get(), first), c.rolesAbove);
    if (c.description) {
      EXPECT_EQ(HMStringAttribute(first, "AXDescription"), c.description);
    }
    if (!c.actions.empty()) {
      EXPECT_EQ(HMActionNames(first), c.actions);
    }
    // The null rectangle marks that there is no predecessor yet. Each later notification is
    // compared with the one just before it, so the first and third are not compared with each
    // other.
    CGRect previous = CGRectNull;
    for (auto& n : notifications) {
      CGRect frame = HMFrameForElement(n.get());
      ASSERT_FALSE(CGRectIsNull(frame));
      EXPECT_GT(frame.size.width, 0);
      EXPECT_GT(frame.size.height, 0);
      if (!CGRectIsNull(previous)) {
        EXPECT_NE(frame.origin.y, previous.origin.y);
      }
      previous = frame;
    }
    auto closeButtons = axtest::Matching(app.get(), [](AXUIElementRef e) {
      return HMStringAttribute(e, "AXRole") == "AXButton" && HMStringAttribute(e, "AXDescription") == "Close";
    });
    // Checked both ways: catalina and sequoia must show at least one Close button, sonoma and
    // tahoe none, in which case the loop below does nothing.
    EXPECT_EQ(!closeButtons.empty(), c.closeButtonInTree);
    for (auto& button : closeButtons) {
      CGRect frame = HMFrameForElement(button.get());
      EXPECT_LE(frame.size.width, 60);
      EXPECT_LE(frame.size.height, 60);
      EXPECT_EQ(HMActionNames(button.get()), std::vector<std::string>{"AXPress"});
    }
    sim.stop();
  }
}

TEST_F(ProfileTreeTest, CatalinaDrawsAWindowPerNotificationWithWrongPressButtons) {
  StartSim(R"({"profile":"catalina","notifications":[
      {"app":"Mail","title":"A","body":"b"},
      {"app":"Messages","title":"Ann","body":"hi","alert":true}]})");
  // Here each notification is a window of its own, so the windows are read directly, and their
  // order must be that of the loaded list: the Mail banner, then the Messages alert.
  auto windows = axtest::Elements(app.get(), "AXWindows");
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(HMStringAttribute(windows[0].get(), "AXSubrole"), "AXNotificationCenterBanner");
  EXPECT_EQ(HMStringAttribute(windows[1].get(), "AXSubrole"), "AXNotificationCenterAlert");
  std::vector<std::string> buttons;
  for (auto& child : axtest::Elements(windows[1].get(), "AXChildren"))
    if (HMStringAttribute(child.get(), "AXRole") == "AXButton")
      buttons.push_back(HMStringAttribute(child.get(), "AXDescription").value_or(""));
  EXPECT_EQ(buttons, (std::vector<std::string>{"Close", "Options", "Reply"}));
}

TEST_F(ProfileTreeTest, StacksCarryClearAllAndTahoeGroupsHoldOnlyTexts) {
  StartSim(R"({"profile":"tahoe","notifications":[
      {"app":"Mail","title":"One","body":"x","stack":true,"count":3},
      {"app":"Slack","title":"Two","body":"y"}]})");
  auto stacks = axtest::Matching(app.get(), [](AXUIElementRef e) {
    auto names = HMActionNames(e);
    return std::find(names.begin(), names.end(), kClearAll) != names.end();
  });
  ASSERT_EQ(stacks.size(), 1u);
  EXPECT_EQ(axtest::Elements(stacks[0].get(), "AXChildren").size(), 3u);
  for (auto& n : axtest::Matching(app.get(), axtest::IsNotificationSubrole))
    for (auto& child : axtest::Elements(n.get(), "AXChildren"))
      EXPECT_EQ(HMStringAttribute(child.get(), "AXRole"), "AXStaticText");

  ASSERT_EQ(AXUIElementPerformAction(stacks[0].get(), kClearAll), kAXErrorSuccess);
  // 3 stacked plus 1 single, less the 3 cleared, leaves 1. This run does not set the removal
  // latency to 0 as the next test does, so the state is polled for up to 5 seconds.
  ASSERT_TRUE(hmtest::WaitFor([&] { return sim.state()["notifications"]["remaining"] == 1; }, 5));
  EXPECT_EQ(sim.state()["journal"]["dismissed"], 3);
}

TEST_F(ProfileTreeTest, SequoiaHeadingButtonClearsOnlyItsApp) {
  StartSim(R"({"profile":"sequoia","latency":{"removal":0},"notifications":[
      {"app":"Mail","title":"One","body":"x","count":2},
      {"app":"Slack","title":"Two","body":"y","count":2}]})");
  auto scroll = axtest::Matching(
      app.get(), [](AXUIElementRef e) { return HMStringAttribute(e, "AXRole") == "AXScrollArea"; });
  ASSERT_EQ(scroll.size(), 1u);
  std::vector<std::string> layout;
  for (auto& child : axtest::Elements(scroll[0].get(), "AXChildren"))
    layout.push_back(HMStringAttribute(child.get(), "AXRole").value_or("?"));
  // Two runs of heading, button and two notifications, one run per app. Index 5 below is therefore
  // the second app's button: 0 to 3 belong to the first app, and 4 is the second heading.
  EXPECT_EQ(layout, (std::vector<std::string>{"AXHeading", "AXButton", "AXGroup", "AXGroup", "AXHeading",
                                              "AXButton", "AXGroup", "AXGroup"}));
  auto children = axtest::Elements(scroll[0].get(), "AXChildren");
  ASSERT_EQ(AXUIElementPerformAction(children[5].get(), "AXPress"), kAXErrorSuccess);
  // Read at once without polling, which relies on the removal latency of 0 above. The two left are
  // both Mail's, so the pressed button was Slack's.
  auto left = axtest::Matching(app.get(), axtest::IsNotificationSubrole);
  ASSERT_EQ(left.size(), 2u);
  for (auto& n : left) EXPECT_EQ(HMStringAttribute(n.get(), "AXDescription"), "Mail, One, x");
  // The cleared app's heading and button went with its notifications.
  EXPECT_EQ(axtest::Elements(scroll[0].get(), "AXChildren").size(), 4u);
}

// Dismisses the middle one of three notifications, posts another and checks that the three then on
// screen have different origins. A new one put on top of a survivor would leave only 2 origins in
// the set.
TEST_F(ProfileTreeTest, ANewNotificationNeverSharesAFrameWithALiveOne) {
  for (const char* profile : kHMProfileNames) {
    SCOPED_TRACE(profile);
    StartSim(std::string(R"({"profile":")") + profile +
             R"(","latency":{"removal":0},"notifications":[{"app":"Mail","title":"A","count":3}]})");
    auto before = axtest::Matching(app.get(), axtest::IsNotificationSubrole);
    ASSERT_EQ(before.size(), 3u);
    auto actions = HMActionNames(before[1].get());
    bool custom = std::find(actions.begin(), actions.end(), kClose) != actions.end();
    // With a custom Close action the notification itself is the target; otherwise it is the child
    // described as Close, which takes AXPress.
    HMElementRef target = before[1];
    if (!custom) {
      for (auto& child : axtest::Elements(before[1].get(), "AXChildren"))
        if (HMStringAttribute(child.get(), "AXDescription") == "Close") target = child;
    }
    ASSERT_EQ(AXUIElementPerformAction(target.get(), custom ? kClose : "AXPress"), kAXErrorSuccess);
    ASSERT_TRUE(sim.post("Mail", "B"));
    std::set<std::pair<double, double>> origins;
    auto after = axtest::Matching(app.get(), axtest::IsNotificationSubrole);
    ASSERT_EQ(after.size(), 3u);
    for (auto& n : after) {
      CGRect frame = HMFrameForElement(n.get());
      origins.insert({frame.origin.x, frame.origin.y});
    }
    EXPECT_EQ(origins.size(), 3u);
    sim.stop();
  }
}

}  // namespace
