// The delegate in a process of a "product" bundle named Hollowmere.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include "app/AppDelegate.h"
#include "logs/StatePaths.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// Checks what sets the product flavor apart, with the delegate running inside the test process:
// its menu, its image instead of a title, and the default shortcut in the setup text. Each test
// makes its own scratch environment before the delegate, then installs the status item, which the
// later calls build on. Permission is changed through the simulator for this executable's path.
TEST(ProductFlavor, MenuOffersUpdatesInsteadOfSelfCheck) {
  ASSERT_TRUE(HMIsProductFlavor());
  hmtest::ScratchEnv env;
  hmapptest::DelegateFixture app;
  app.delegate->installStatusItem();
  std::vector<QString> titles;
  // A separator has an empty text, so each "" in the expected list stands for one.
  for (QAction* action : app.delegate->menu()->actions()) titles.push_back(action->text());
  std::vector<QString> expected = {"Dismiss Notifications",
                                   "",
                                   QString::fromUtf8("Set Up Accessibility\u2026"),
                                   QString::fromUtf8("Settings\u2026"),
                                   QString::fromUtf8("Check for Updates\u2026"),
                                   "",
                                   "Quit Hollowmere"};
  EXPECT_EQ(titles, expected);
}

TEST(ProductFlavor, LookIsAnImageThatFollowsThePermission) {
  hmtest::ScratchEnv env;
  hmapptest::DelegateFixture app;
  HMAppDelegate& delegate = *app.delegate;
  delegate.installStatusItem();
  delegate.refreshStatusItem();
  EXPECT_EQ(delegate.statusItemImageName(), "exclamationmark.triangle");
  EXPECT_TRUE(delegate.statusItemTitle().isEmpty());
  ASSERT_EQ(hmtest::RunHmsim({"trust", "grant", hmapptest::SelfExecutable()}).exitCode, 0);
  // The grant alone does not change the look; the delegate reads the permission when it refreshes.
  // The two log lines expected below match the two refresh calls, so installing the item logs
  // none.
  delegate.refreshStatusItem();
  EXPECT_EQ(delegate.statusItemImageName(), "bell.slash");
  EXPECT_TRUE(delegate.statusItemTitle().isEmpty());
  EXPECT_EQ(hmapptest::MessagesStartingWith("refreshStatusItem"),
            (std::vector<std::string>{"refreshStatusItem available=false visible=true",
                                      "refreshStatusItem available=true visible=true"}));
}

// No shortcut is stored here, so the one named in the text is the product's default.
TEST(ProductFlavor, AllowedSetupNamesTheDefaultShortcut) {
  hmtest::ScratchEnv env;
  ASSERT_EQ(hmtest::RunHmsim({"trust", "grant", hmapptest::SelfExecutable()}).exitCode, 0);
  hmapptest::DelegateFixture app;
  app.delegate->installStatusItem();
  app.delegate->showSetupWindow(nullptr);
  EXPECT_EQ(app.delegate->setupStatusLabel()->text(),
            QString::fromUtf8("Allowed. Press ⌃⌥⌘N or click the menu bar icon to "
                              "clear notifications."));
  EXPECT_EQ(app.delegate->setupPrimaryButton()->text(), "Done");
}

}  // namespace
