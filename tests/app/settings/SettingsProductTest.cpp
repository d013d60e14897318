// The settings parts that only the "product" flavor has, in a test process
// inside a product bundle.
#include <gtest/gtest.h>

#include <QCheckBox>

#include "app/AppDelegate.h"
#include "logs/StatePaths.h"
#include "platform/Bundle.h"
#include "platform/LoginItem.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/settings/XDisplay.h"
#include "tests/support/TestSupport.h"

using hmapptest::CountMessagesStartingWith;
using hmapptest::DelegateFixture;

namespace {

// The member order matters: env is built before app, so the delegate starts inside the scratch
// environment, and env is destroyed after it. SetUp stores the default shortcut, which the tests
// then read back or register.
class SettingsProductTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body, so nothing runs against another flavor's defaults.
    ASSERT_TRUE(HMIsProductFlavor());
    delegate().registerDefaultShortcut();
  }
  HMAppDelegate& delegate() { return *app.delegate; }
  std::string entryPath() {
    return env.path("home/.config/autostart/org.hollowmere.SettingsProduct.desktop");
  }

  hmtest::ScratchEnv env;
  DelegateFixture app;
};

// 0x1C0000 is 0x40000 (Control) + 0x80000 (Option) + 0x100000 (Command), and 45 is the key code of
// N.
TEST_F(SettingsProductTest, DefaultShortcutIsControlOptionCommandN) {
  hmtest::XvfbServer server;
  ASSERT_TRUE(server.ok());
  EXPECT_EQ(delegate().storedKeyCode(), 45);
  EXPECT_EQ(delegate().storedModifiers(), 0x1C0000);
  EXPECT_EQ(delegate().storedShortcutLabel().toStdString(), "⌃⌥⌘N");
  EXPECT_EQ(delegate().applyStoredHotKey(), 0);
  EXPECT_EQ(CountMessagesStartingWith("hotKey register label=⌃⌥⌘N status=0"), 1);
  // The hot key is released while the X server still runs, because server is a local that goes
  // away before the fixture does.
  delegate().unregisterHotKey();
}

TEST_F(SettingsProductTest, WithoutDisplayRegistrationFails) {
  const char* old = std::getenv("DISPLAY");
  // The value is copied because the pointer from getenv may no longer be valid once the variable
  // is unset.
  std::string saved = old ? old : "";
  unsetenv("DISPLAY");
  const int32_t status = delegate().applyStoredHotKey();
  if (old) setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_NE(status, 0);
  EXPECT_EQ(delegate().hotKeyRef(), nullptr);
  EXPECT_EQ(CountMessagesStartingWith("hotKey register label=⌃⌥⌘N status=" + std::to_string(status)), 1);
}

TEST_F(SettingsProductTest, OpenAtLoginWritesAndRemovesTheAutostartEntry) {
  delegate().showSettingsWindow(nullptr);
  QCheckBox* box = delegate().openAtLoginCheckbox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text().toStdString(), "Open at Login");
  EXPECT_FALSE(box->isChecked());

  box->click();
  EXPECT_EQ(CountMessagesStartingWith("openAtLogin want=on ok=true status=1 error=none"), 1);
  EXPECT_TRUE(box->isChecked());
  ASSERT_TRUE(hmtest::FileExists(entryPath()));
  // The newline in the search text makes sure that the line ends with the executable's path.
  EXPECT_NE(hmtest::ReadFile(entryPath()).find("Exec=" + HMExecutablePath() + "\n"), std::string::npos);

  box->click();
  EXPECT_EQ(CountMessagesStartingWith("openAtLogin want=off ok=true status=0 error=none"), 1);
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(hmtest::FileExists(entryPath()));
}

TEST_F(SettingsProductTest, CheckBoxMirrorsTheEntry) {
  delegate().showSettingsWindow(nullptr);
  // This service shares the bundle identifier, and so the entry file, but names another
  // executable. The file then exists while the box must stay off, so its presence alone does not
  // count. The window is shown again after each change to make the box read the entry anew.
  HMLoginItemService other("org.hollowmere.SettingsProduct", "/elsewhere/hollowmere", "Hollowmere");
  ASSERT_TRUE(other.registerAndReturnError(nullptr));
  delegate().showSettingsWindow(nullptr);
  EXPECT_FALSE(delegate().openAtLoginCheckbox()->isChecked()) << "another executable's entry";
  ASSERT_TRUE(HMLoginItemService::mainApp().registerAndReturnError(nullptr));
  delegate().showSettingsWindow(nullptr);
  EXPECT_TRUE(delegate().openAtLoginCheckbox()->isChecked());
}

TEST_F(SettingsProductTest, FailedRegistrationLogsTheErrorAndShowsOff) {
  // A regular file stands where the autostart directory belongs, so the directory cannot be
  // created and registering fails.
  hmtest::WriteFile(env.path("home/.config/autostart"), "a file in the way");
  delegate().showSettingsWindow(nullptr);
  delegate().openAtLoginCheckbox()->click();
  auto lines = hmapptest::MessagesStartingWith("openAtLogin ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("openAtLogin want=on ok=false status=0 error=cannot create ", 0), 0u) << lines[0];
  // The click itself turns the box on, so finding it off shows that the failure has set it back.
  EXPECT_FALSE(delegate().openAtLoginCheckbox()->isChecked());
}

}  // namespace
