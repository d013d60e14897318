/*
 * Checks the preference store, the login item service and the quoting of desktop Exec lines
 * against real files below a scratch home directory. Each test that touches files creates its
 * ScratchEnv first, because the paths the services report lie inside it. The store is checked
 * through its typed getters, through a second instance on the same file and in the raw text. The
 * login item tests write or plant an autostart entry and then ask for the status, which depends on
 * the program named in that entry. The quoting cases run once on the bare functions and once
 * through a registered entry.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/Bundle.h"
#include "platform/LoginItem.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"

namespace {

using hmtest::FileExists;
using hmtest::ReadFile;
using hmtest::ScratchEnv;
using hmtest::WriteFile;

TEST(UserDefaults, StoredValuesWinOverRegisteredOnes) {
  ScratchEnv env;
  HMUserDefaults defaults("org.example.Test");
  EXPECT_EQ(defaults.filePath(), env.path("home/.config/hollowmere/org.example.Test.plist"));
  // objectForKey can tell a missing value from a stored zero; integerForKey cannot, as it gives 0
  // for both.
  EXPECT_FALSE(defaults.objectForKey("HMHotKeyCode").has_value());
  EXPECT_EQ(defaults.integerForKey("HMHotKeyCode"), 0);

  defaults.registerDefaults({{"HMHotKeyCode", int64_t{-1}}, {"HMHotKeyKeyLabel", std::string("N")}});
  EXPECT_EQ(defaults.integerForKey("HMHotKeyCode"), -1);
  EXPECT_EQ(defaults.stringForKey("HMHotKeyKeyLabel"), "N");
  EXPECT_FALSE(FileExists(defaults.filePath())) << "registered values are never stored";

  ASSERT_TRUE(defaults.setInteger(45, "HMHotKeyCode"));
  ASSERT_TRUE(defaults.setBool(true, "HMAutoCloseAutomationBanners"));
  ASSERT_TRUE(defaults.setString("⌘", "HMHotKeyKeyLabel"));
  EXPECT_EQ(defaults.integerForKey("HMHotKeyCode"), 45);
  EXPECT_TRUE(defaults.boolForKey("HMAutoCloseAutomationBanners"));
  EXPECT_EQ(defaults.stringForKey("HMHotKeyKeyLabel"), "⌘");

  // Another instance (another process) reads the same file.
  HMUserDefaults other("org.example.Test");
  EXPECT_EQ(other.integerForKey("HMHotKeyCode"), 45);
  // The write goes through the second instance and the read through the first, so an instance that
  // kept its own old copy of the values would still answer 45 here.
  ASSERT_TRUE(other.setInteger(-1, "HMHotKeyCode"));
  EXPECT_EQ(defaults.integerForKey("HMHotKeyCode"), -1) << "negative numbers survive the file";

  // Removal takes away only the stored "⌘"; the "N" registered earlier lies beneath it and is
  // untouched.
  ASSERT_TRUE(defaults.removeObjectForKey("HMHotKeyKeyLabel"));
  EXPECT_EQ(defaults.stringForKey("HMHotKeyKeyLabel"), "N") << "the registered value shows again";
}

TEST(UserDefaults, TypeConversionsFollowThePlatform) {
  ScratchEnv env;
  HMUserDefaults defaults("org.example.Types");
  defaults.setString("12abc", "text");
  defaults.setInteger(3, "number");
  defaults.setBool(true, "flag");
  // Text converts by its leading digits, so "12abc" gives 12.
  EXPECT_EQ(defaults.integerForKey("text"), 12);
  EXPECT_EQ(defaults.stringForKey("number"), "3");
  EXPECT_EQ(defaults.integerForKey("flag"), 1);
  // A number has a string form but a flag has none, although the same flag reads as the integer 1.
  EXPECT_FALSE(defaults.stringForKey("flag").has_value());
  EXPECT_TRUE(defaults.boolForKey("number"));
  EXPECT_FALSE(defaults.boolForKey("missing"));
}

TEST(UserDefaults, UnreadableFileReadsAsEmptyAndIsReplacedOnWrite) {
  ScratchEnv env;
  HMUserDefaults defaults("org.example.Broken");
  std::string dir = env.path("home/.config/hollowmere");
  mkdir(dir.c_str(), 0700);
  // The file is planted before the first read, so the store meets content it cannot parse instead
  // of a missing file.
  WriteFile(defaults.filePath(), "not a property list");
  EXPECT_EQ(defaults.integerForKey("HMHotKeyCode"), 0);
  ASSERT_TRUE(defaults.setInteger(7, "HMHotKeyCode"));
  EXPECT_EQ(defaults.integerForKey("HMHotKeyCode"), 7);
  // The raw text is searched because a value held only in memory would satisfy the getter above.
  EXPECT_NE(ReadFile(defaults.filePath()).find("<integer>7</integer>"), std::string::npos);
}

TEST(LoginItem, RegisterWritesAndUnregisterRemovesTheEntry) {
  ScratchEnv env;
  // The space in the path is deliberate: it forces the quoted form of Exec that is checked below.
  HMLoginItemService service("org.example.App", "/opt/Example App.app/Contents/MacOS/hollowmere", "Example");
  EXPECT_EQ(service.entryPath(), env.path("home/.config/autostart/org.example.App.desktop"));
  EXPECT_EQ(service.status(), kHMLoginItemNotRegistered);

  std::string error;
  ASSERT_TRUE(service.registerAndReturnError(&error)) << error;
  EXPECT_EQ(service.status(), kHMLoginItemEnabled);
  const std::string entry = ReadFile(service.entryPath());
  // The three lines are matched as one string, so their order and the group header in front of
  // them count too.
  EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\nName=Example\n"), std::string::npos);
  EXPECT_NE(entry.find("Exec=\"/opt/Example App.app/Contents/MacOS/hollowmere\"\n"), std::string::npos)
      << entry;

  ASSERT_TRUE(service.unregisterAndReturnError(&error)) << error;
  EXPECT_FALSE(FileExists(service.entryPath()));
  EXPECT_EQ(service.status(), kHMLoginItemNotRegistered);

  // Removing an entry that is already gone is reported as a failure with a text, not passed over
  // as success.
  EXPECT_FALSE(service.unregisterAndReturnError(&error));
  EXPECT_EQ(error, "The login item is not registered.");
}

// Both services share an identifier and therefore one entry file. Only the program path differs,
// so the existence of the file cannot be enough for the enabled status.
TEST(LoginItem, AnEntryForAnotherExecutableIsNotEnabled) {
  ScratchEnv env;
  HMLoginItemService mine("org.example.App", "/opt/A.app/Contents/MacOS/hollowmere", "A");
  HMLoginItemService other("org.example.App", "/opt/B.app/Contents/MacOS/hollowmere", "A");
  ASSERT_TRUE(other.registerAndReturnError(nullptr));
  EXPECT_EQ(other.status(), kHMLoginItemEnabled);
  EXPECT_EQ(mine.status(), kHMLoginItemNotRegistered);
}

// Whatever sits at the entry's place is read within a cap, never for ever.
TEST(LoginItem, AnEntryThatIsNoSmallFileIsNotEnabled) {
  // Both targets defeat a plain read to the end: /dev/zero never ends, and opening a FIFO for
  // reading blocks while no writer has it open.
  struct Case {
    const char* name;
    const char* target;  // the entry is a link to it, or a FIFO when null
  };
  const Case kCases[] = {{"a link to /dev/zero", "/dev/zero"}, {"a FIFO", nullptr}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchEnv env;
    HMLoginItemService mine("org.example.App", "/opt/A.app/Contents/MacOS/hollowmere", "A");
    ASSERT_EQ(system(("mkdir -p '" + env.path("home/.config/autostart") + "'").c_str()), 0);
    if (c.target) {
      ASSERT_EQ(symlink(c.target, mine.entryPath().c_str()), 0);
    } else {
      ASSERT_EQ(mkfifo(mine.entryPath().c_str(), 0600), 0);
    }
    // Only the enabled status is ruled out. Reaching this line at all is the other half of the
    // test, since an unbounded read would hang before it.
    EXPECT_NE(mine.status(), kHMLoginItemEnabled);
  }
}

TEST(LoginItem, WithoutBundleIdentifierNothingIsTouched) {
  ScratchEnv env;
  HMLoginItemService service(std::nullopt, "/usr/bin/hollowmere", "Hollowmere");
  // A missing identifier has a status of its own, distinct from an entry that is merely not
  // registered.
  EXPECT_EQ(service.status(), kHMLoginItemNotFound);
  std::string error;
  EXPECT_FALSE(service.registerAndReturnError(&error));
  EXPECT_EQ(error, "The application has no bundle identifier.");
  EXPECT_FALSE(FileExists(env.path("home/.config/autostart")));
}

TEST(LoginItem, UnwritableDirectoryComesBackAsText) {
  ScratchEnv env;
  // A file where the autostart directory should be.
  mkdir(env.path("home/.config").c_str(), 0700);
  // A regular file in the directory's place makes creating the directory fail whatever rights the
  // user has, so the test also holds when run as root.
  WriteFile(env.path("home/.config/autostart"), "");
  HMLoginItemService service("org.example.App", "/opt/A.app/Contents/MacOS/hollowmere", "A");
  std::string error;
  EXPECT_FALSE(service.registerAndReturnError(&error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
  EXPECT_EQ(service.status(), kHMLoginItemNotRegistered);
}

// Exec values are escaped twice: once for the quoted argument, then again for the string value of
// the file. For /a"$b/x the first step puts a backslash before the quote and the dollar, and the
// second doubles each of them. A single backslash in a path thus becomes four. A percent sign is
// doubled without quotes, because it would otherwise begin a field code.
TEST(DesktopExec, QuotingRoundTrips) {
  struct Case {
    const char* name;
    const char* path;
    const char* exec;
  };
  const Case kCases[] = {
      {"plain", "/usr/bin/hollowmere", "/usr/bin/hollowmere"},
      {"space", "/a b/x", "\"/a b/x\""},
      {"quote and dollar", "/a\"$b/x", "\"/a\\\\\"\\\\$b/x\""},
      {"backslash", "/a\\b", "\"/a\\\\\\\\b\""},
      {"percent", "/100%/x", "/100%%/x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMDesktopExecForPath(c.path), c.exec);
  }
  // Through the file: register, then read back as the status does.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchEnv env;
    HMLoginItemService service("org.example.App", c.path, "A");
    ASSERT_TRUE(service.registerAndReturnError(nullptr));
    EXPECT_EQ(service.status(), kHMLoginItemEnabled);
  }
  // Arguments and field codes behind the program are dropped, so only the program itself is
  // compared with a path.
  EXPECT_EQ(HMDesktopExecProgram("/usr/bin/x --flag %U"), "/usr/bin/x");
  // An opening quote that never closes yields no program instead of a partial one.
  EXPECT_FALSE(HMDesktopExecProgram("\"/unterminated").has_value());
}

}  // namespace
