// The application as a process of each bundle: start-up, launch options,
// window snapshots and the running-application record. Offscreen, so no
// tray exists; the status log shows what happened.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/RunningApplications.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestSupport.h"

using hmapptest::LogMessages;

namespace {

// One bundle under test, reduced to what a test needs in order to start it and read its traces.
// The log paths stay relative because they are joined to a scratch directory only when a log is
// read, so a Flavor can be built without any environment at hand.
struct Flavor {
  std::string executable;
  std::string log;          // relative to the scratch directory
  std::string diagnostics;  // the same
};

// Both product logs share one directory named by the bundle identifier.
Flavor product() {
  return {hmtest::ProductExecutable(), "home/.local/share/org.hollowmere.Hollowmere/status.log",
          "home/.local/share/org.hollowmere.Hollowmere/hollowmere_detailed_diagnostics.log"};
}
// The personal bundle splits its logs between a temporary and a state directory. No path is shared
// with the product, so both can run in one scratch environment without mixing their lines.
Flavor personal() {
  return {hmtest::PersonalExecutable(), "tmp/hollowmere-status.log",
          "home/.local/state/hollowmere/hollowmere_detailed_diagnostics.log"};
}

// Starts the application as a child process and judges it by its logs and files. Each test gets a
// new fixture and so a new environment, but the cases looped inside one test share it. That is why
// several of them delete the status log first: a line left by an earlier run would satisfy the
// next wait at once.
class LaunchTest : public ::testing::Test {
 protected:
  // Reads the file again on each call, which lets the waits below poll it while the process is
  // still writing.
  std::vector<std::string> log(const Flavor& flavor) { return LogMessages(env.path(flavor.log)); }
  // rfind with position 0 can match only at the very start, so this is a starts-with test:
  // "snapshot" finds "snapshot window=..." but not a line that mentions it later.
  std::vector<std::string> linesStartingWith(const Flavor& flavor, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& m : log(flavor))
      if (m.rfind(prefix, 0) == 0) found.push_back(m);
    return found;
  }
  // Returns the outcome instead of asserting, so that the calling test can stop at its own line
  // and print the child's error output.
  bool waitForLine(const Flavor& flavor, const std::string& prefix, double seconds = 15) {
    return hmtest::WaitFor([&] { return !linesStartingWith(flavor, prefix).empty(); }, seconds);
  }
  // Waits for a diagnostics-log line that starts with prefix.
  bool waitForDiagnostics(const Flavor& flavor, const std::string& prefix, double seconds = 15) {
    return hmtest::WaitFor(
        [&] {
          for (const std::string& m : LogMessages(env.path(flavor.diagnostics)))
            if (m.rfind(prefix, 0) == 0) return true;
          return false;
        },
        seconds);
  }
  // snapshotDelay: the HM_SNAPSHOT_DELAY_MS test hook, when given.
  std::unique_ptr<hmtest::ChildProcess> launch(const Flavor& flavor, std::vector<std::string> options,
                                               const char* snapshotDelay = nullptr) {
    // The executable becomes the first argument. The list is a copy, so the caller's options are
    // left as they were.
    options.insert(options.begin(), flavor.executable);
    hmtest::EnvOverrides overrides{{"QT_QPA_PLATFORM", "offscreen"}};
    // Without a given delay the variable is left out altogether and the application's own timing
    // applies; "0" is used where the snapshot need not wait for anything.
    if (snapshotDelay) overrides.push_back({"HM_SNAPSHOT_DELAY_MS", snapshotDelay});
    return std::make_unique<hmtest::ChildProcess>(options, overrides);
  }
  // Creates the directory as well as naming it, because the application does not create a missing
  // snapshot directory itself.
  std::string dir(const std::string& name) {
    std::string path = env.path(name);
    std::filesystem::create_directories(path);
    return path;
  }

  // As a fixture member it outlives the locals of a test body, so a child process held there is
  // destroyed before the directory it writes to.
  hmtest::ScratchEnv env;
};

TEST_F(LaunchTest, StartsWithoutNotificationCenterPermissionOrDaemon) {
  struct Case {
    const char* name;
    Flavor flavor;
    const char* flavorName;
  };
  // The two runs follow each other in one environment without clearing anything, which works only
  // because the flavors log to different paths.
  const Case kCases[] = {{"product", product(), "product"}, {"personal", personal(), "personal"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto app = launch(c.flavor, {});
    // The launch line is written before this one, so once this has appeared the at(0) on the
    // launch lines below has something to find.
    ASSERT_TRUE(waitForLine(c.flavor, "refreshStatusItem")) << app->err();
    std::string launched = linesStartingWith(c.flavor, "applicationDidFinishLaunching").at(0);
    // Everything before "/Contents/" is the bundle: "/x/Copy0.app/Contents/MacOS/hollowmere" gives
    // "/x/Copy0.app".
    std::string bundle = c.flavor.executable.substr(0, c.flavor.executable.find("/Contents/"));
    // The comparison ends at "ppid=", so the parent's number is left open while every field before
    // it has to match exactly, in this order.
    EXPECT_EQ(launched.rfind("applicationDidFinishLaunching bundle=" + bundle +
                                 " executable=" + c.flavor.executable +
                                 " trusted=false daemonReachable=false flavor=" + c.flavorName +
                                 " pid=" + std::to_string(app->pid()) + " ppid=",
                             0),
              0u)
        << launched;
    EXPECT_EQ(linesStartingWith(c.flavor, "refreshStatusItem").at(0),
              "refreshStatusItem available=false visible=true");
    // It keeps running, registered as a running application, past the end of its launch.
    std::string identifier = c.flavor.executable == hmtest::ProductExecutable()
                                 ? "org.hollowmere.Hollowmere"
                                 : "org.hollowmere.HollowmerePersonal";
    ASSERT_TRUE(waitForDiagnostics(c.flavor, "launch options read "));
    EXPECT_TRUE(app->running());
    auto registered = HMRunningApplicationsWithBundleIdentifier(identifier);
    // Fatal on purpose, since the next line indexes the first entry. Exactly one also shows that a
    // launch does not register twice.
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].processIdentifier(), app->pid());
    app->stop();
  }
}

// Pixels of a snapshot: size, mean lightness, distinct colours, green ones.
struct Picture {
  QSize size;
  // On the 0 to 255 scale of QColor::lightness, so the thresholds in the tests are on that scale
  // too.
  double meanLightness = 0;
  size_t colours = 0;
  int greenPixels = 0;
};

Picture readPicture(const std::string& path) {
  hmapptest::TestApplication();
  QImage image(QString::fromStdString(path));
  Picture picture;
  picture.size = image.size();
  // An unreadable file leaves the counts at zero and an empty size, which fails the callers' width
  // check; going on would divide by zero pixels.
  if (image.isNull()) return picture;
  std::set<QRgb> colours;
  double sum = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      QColor c = image.pixelColor(x, y);
      // rgb() leaves transparency out, so pixels that differ only in alpha count as one colour.
      colours.insert(c.rgb());
      sum += c.lightness();
      // Adds 1 where green leads clearly. (40, 160, 80) counts, as 160 is above 90 and above 110;
      // a grey such as (128, 128, 128) does not, so plain text in either appearance adds nothing.
      picture.greenPixels += c.green() > c.red() + 50 && c.green() > c.blue() + 30;
    }
  }
  picture.meanLightness = sum / (image.width() * image.height());
  picture.colours = colours.size();
  return picture;
}

// Runs the product once per case and checks the picture against the log line about it. All four
// runs share one environment, so each starts by undoing what the previous one left: the status log
// and the granted permission.
TEST_F(LaunchTest, SnapshotsTheSetupWindowWaitingAndAllowedInLightAndDark) {
  struct Case {
    const char* name;
    bool dark;
    bool allowed;
  };
  const Case kCases[] = {
      {"light, waiting", false, false},
      {"light, allowed", false, true},
      {"dark, waiting", true, false},
      {"dark, allowed", true, true},
  };
  Flavor flavor = product();
  int run = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string snapshots = dir("snapshots-" + std::to_string(run++));
    std::vector<std::string> options{"--snapshot-windows", snapshots};
    if (c.dark) options.push_back("--appearance-dark");
    std::filesystem::remove(env.path(flavor.log));
    // Without this the grant of "light, allowed" would carry over into "dark, waiting". The exit
    // code is not checked; in the first case there is no grant to take back.
    hmtest::RunHmsim({"trust", "revoke", flavor.executable});
    auto app = launch(flavor, options);
    ASSERT_TRUE(waitForLine(flavor, "applicationDidFinishLaunching")) << app->err();
    // Granted after launch: the window opened waiting, and the poll's tick
    // at one second turns it to allowed before the snapshot at 1.5 s.
    if (c.allowed) {
      ASSERT_EQ(hmtest::RunHmsim({"trust", "grant", flavor.executable}).exitCode, 0);
    }
    ASSERT_TRUE(waitForLine(flavor, "snapshot window=")) << app->err();
    EXPECT_TRUE(app->running());
    // Stopped before the log and the directory are read, so neither can change between the checks.
    app->stop();

    std::vector<std::string> lines = linesStartingWith(flavor, "snapshot window=");
    ASSERT_EQ(lines.size(), 1u);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(snapshots))
      files.push_back(entry.path().filename().string());
    // The name is a two-digit window index, a dash and the window title. Comparing the whole list
    // also shows that no second file was written.
    ASSERT_EQ(files, std::vector<std::string>{"00-Set Up Hollowmere.png"});
    Picture picture = readPicture(snapshots + "/" + files[0]);
    EXPECT_EQ(picture.size.width(), 460);
    EXPECT_GT(picture.size.height(), 250);
    // The height may vary with fonts, so it is taken from the picture and put into the expected
    // line: a picture 300 high requires "size=460x300 wrote=1".
    EXPECT_EQ(lines[0], "snapshot window=Set Up Hollowmere size=460x" +
                            std::to_string(picture.size.height()) + " wrote=1");
    // Text drawn on the ground: many shades, and the ground sets the mean.
    EXPECT_GT(picture.colours, 40u);
    // The gap between 100 and 170 keeps a middling grey from passing as either appearance.
    if (c.dark) {
      EXPECT_LT(picture.meanLightness, 100);
    } else {
      EXPECT_GT(picture.meanLightness, 170);
    }
    // Only the allowed status line is green.
    if (c.allowed) {
      EXPECT_GT(picture.greenPixels, 40);
    } else {
      EXPECT_EQ(picture.greenPixels, 0);
    }
  }
}

// Each block is a separate launch in the shared environment. Where nothing should happen, the
// block first waits for a diagnostics line that proves the point was reached; checking for absence
// straight away would pass before the application had done anything.
TEST_F(LaunchTest, SnapshotOptionEdgeCases) {
  Flavor flavor = product();
  {
    SCOPED_TRACE("last argument: nothing scheduled");
    // The option stands last with no directory after it, which is read as no snapshot at all.
    auto app = launch(flavor, {"--snapshot-windows"});
    ASSERT_TRUE(waitForDiagnostics(flavor, "launch options read snapshot=none"));
    EXPECT_TRUE(linesStartingWith(flavor, "snapshot").empty());
    app->stop();
  }
  {
    SCOPED_TRACE("given twice: the first directory counts");
    std::filesystem::remove(env.path(flavor.log));
    std::string first = dir("first");
    std::string second = dir("second");
    auto app = launch(flavor, {"--snapshot-windows", first, "--snapshot-windows", second});
    ASSERT_TRUE(waitForLine(flavor, "snapshot window="));
    app->stop();
    EXPECT_TRUE(hmtest::FileExists(first + "/00-Set Up Hollowmere.png"));
    // The second directory exists and could have been written, so its being empty shows that the
    // later option was ignored.
    EXPECT_TRUE(std::filesystem::is_empty(second));
  }
  {
    SCOPED_TRACE("missing directory: logged as not written, still running");
    std::filesystem::remove(env.path(flavor.log));
    auto app = launch(flavor, {"--snapshot-windows", env.path("absent")});
    ASSERT_TRUE(waitForLine(flavor, "snapshot window="));
    // The 41 characters reach just past the "46" of the width 460, which leaves the height out of
    // the comparison.
    EXPECT_EQ(linesStartingWith(flavor, "snapshot window=").at(0).substr(0, 41),
              "snapshot window=Set Up Hollowmere size=46");
    // The line ends in the "wrote=" flag: 1 for a saved picture, 0 here.
    EXPECT_EQ(linesStartingWith(flavor, "snapshot window=").at(0).back(), '0');
    EXPECT_FALSE(std::filesystem::exists(env.path("absent")));
    EXPECT_TRUE(app->running());
    app->stop();
  }
  {
    SCOPED_TRACE("no visible window: nothing written or logged");
    // The personal bundle opens no window on a plain launch, which gives a snapshot pass with
    // nothing to draw.
    Flavor quiet = personal();
    std::string snapshots = dir("quiet");
    auto app = launch(quiet, {"--snapshot-windows", snapshots}, "0");
    // The pass reports its end in the diagnostics log even with zero windows, while the status log
    // gets a line only per window.
    ASSERT_TRUE(waitForDiagnostics(quiet, "snapshot done windows=0"));
    EXPECT_TRUE(linesStartingWith(quiet, "snapshot").empty());
    EXPECT_TRUE(std::filesystem::is_empty(snapshots));
    app->stop();
  }
}

TEST_F(LaunchTest, OpenSettingsWithoutPermissionShowsBothWindowsSettingsLast) {
  Flavor flavor = product();
  std::string snapshots = dir("snapshots");
  auto app = launch(flavor, {"--open-settings", "--snapshot-windows", snapshots});
  // Waits for two lines rather than the first, because stopping the process after one could cut
  // off the second window.
  ASSERT_TRUE(hmtest::WaitFor([&] { return linesStartingWith(flavor, "snapshot window=").size() == 2; }, 15))
      << app->err();
  app->stop();
  std::vector<std::string> lines = linesStartingWith(flavor, "snapshot window=");
  // The order of the lines matches the numbers in the file names: the setup window is 00 and the
  // settings window, coming last, is 01.
  EXPECT_EQ(lines[0].rfind("snapshot window=Set Up Hollowmere size=460x", 0), 0u);
  EXPECT_EQ(lines[1].rfind("snapshot window=Hollowmere Settings size=", 0), 0u);
  EXPECT_TRUE(hmtest::FileExists(snapshots + "/00-Set Up Hollowmere.png"));
  EXPECT_TRUE(hmtest::FileExists(snapshots + "/01-Hollowmere Settings.png"));
  // Start-up order: the launch line, the stored hot key, then the first look.
  std::vector<std::string> messages = log(flavor);
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages[0].rfind("applicationDidFinishLaunching ", 0), 0u);
  EXPECT_EQ(messages[1].rfind("hotKey register label=", 0), 0u) << messages[1];
  EXPECT_EQ(messages[2], "refreshStatusItem available=false visible=true");
}

TEST_F(LaunchTest, DisplayNameComesFromTheBundleOrIsHollowmere) {
  struct Case {
    const char* name;
    const char* displayNameEntry;  // the Info.plist lines for the key
    std::string title;
  };
  // A missing key and an empty value are separate cases, and both have to fall back to the same
  // name.
  const Case kCases[] = {
      {"no key", "", "Set Up Hollowmere"},
      {"empty", "<key>CFBundleDisplayName</key><string></string>", "Set Up Hollowmere"},
      {"own name", "<key>CFBundleDisplayName</key><string>Tarn Tools</string>", "Set Up Tarn Tools"},
  };
  int run = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string bundle = env.path("Copy" + std::to_string(run) + ".app");
    // Must agree with the CFBundleIdentifier written below: the copy with org.example.copy0 logs
    // under home/.local/share/org.example.copy0.
    const std::string state = "home/.local/share/org.example.copy" + std::to_string(run);
    Flavor copy{bundle + "/Contents/MacOS/hollowmere", state + "/status.log",
                state + "/hollowmere_detailed_diagnostics.log"};
    hmtest::CopyExecutable(hmtest::ProductExecutable(), copy.executable);
    // HMProductFlavor is set to product so that the copy shows the setup window, whose title
    // carries the name.
    hmtest::WriteFile(bundle + "/Contents/Info.plist",
                      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
                                  "version=\"1.0\"><dict>") +
                          "<key>CFBundleIdentifier</key><string>org.example.copy" + std::to_string(run) +
                          "</string>" + c.displayNameEntry +
                          "<key>HMProductFlavor</key><string>product</string></dict></plist>\n");
    // run goes up only here, after the bundle path, the state path and the identifier have used
    // it. Raised earlier, the test would look for the logs of a different copy.
    std::string snapshots = dir("snapshots-" + std::to_string(run++));
    auto app = launch(copy, {"--snapshot-windows", snapshots});
    ASSERT_TRUE(waitForLine(copy, "snapshot window=")) << app->err();
    app->stop();
    EXPECT_EQ(linesStartingWith(copy, "snapshot window=")
                  .at(0)
                  .rfind("snapshot window=" + c.title + " size=460x", 0),
              0u);
    EXPECT_TRUE(hmtest::FileExists(snapshots + "/00-" + c.title + ".png"));
  }
}

TEST_F(LaunchTest, TrustedProductOpensNoSetupWindow) {
  Flavor flavor = product();
  // Granted before the launch, unlike in the setup window test, so the application finds the
  // permission at start and has no window to open.
  ASSERT_EQ(hmtest::RunHmsim({"trust", "grant", flavor.executable}).exitCode, 0);
  std::string snapshots = dir("snapshots");
  auto app = launch(flavor, {"--snapshot-windows", snapshots}, "0");
  ASSERT_TRUE(waitForLine(flavor, "applicationDidFinishLaunching"));
  // The spaces on both sides make this match the whole field.
  EXPECT_NE(linesStartingWith(flavor, "applicationDidFinishLaunching")[0].find(" trusted=true "),
            std::string::npos);
  ASSERT_TRUE(waitForDiagnostics(flavor, "snapshot done windows=0"));
  EXPECT_TRUE(std::filesystem::is_empty(snapshots));
  EXPECT_EQ(linesStartingWith(flavor, "refreshStatusItem").at(0),
            "refreshStatusItem available=true visible=true");
  app->stop();
}

}  // namespace

namespace {

// The tray's lock and socket go into the state directory only once the logs
// and the daemon would take it too: a link to a directory anyone may write
// is refused, with the reason, and nothing is put there.
TEST(StateDirectoryLaunch, ALinkedStateDirectoryIsRefused) {
  hmtest::ScratchEnv env;
  const std::string shared = env.path("shared");
  std::filesystem::create_directories(shared);
  // Opens the target to everyone, which together with the link below makes up the refused
  // arrangement.
  std::filesystem::permissions(shared, std::filesystem::perms::all);
  const std::string state = env.path("home/.local/state/hollowmere");
  // Only the parent is created, since making the link fails when something already exists at its
  // path.
  std::filesystem::create_directories(std::filesystem::path(state).parent_path());
  // The target comes first and the new link second.
  std::filesystem::create_directory_symlink(shared, state);

  // A refusing process ends by itself well within the 30 seconds, whereas a started tray would
  // keep running until the limit; timedOut tells the two apart.
  hmtest::ProcessResult run = hmtest::RunProcess({hmtest::PlainExecutable()}, 30, "",
                                                 {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ""}});
  EXPECT_FALSE(run.timedOut) << "the tray started";
  EXPECT_EQ(run.exitCode, 1);
  // The whole error output is compared, so nothing else may be printed, and the message has to
  // name the link rather than its target.
  EXPECT_EQ(run.err, "hollowmere: not starting: the state directory " + state + " is a symbolic link\n");
  EXPECT_TRUE(std::filesystem::is_empty(shared));
}

// Without a display the tray fallback says why in one line and exits 1;
// --help and --version work there as anywhere.
TEST(NoDisplayLaunch, ExplainsInsteadOfAborting) {
  // Every case here ends by itself, so the processes are run to completion and judged by exit code
  // and output instead of by logs.
  hmtest::ScratchEnv env;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string display;
    int exitCode;
    std::string out;  // a part of standard output
    std::string err;  // the start of standard error
  };
  const Case kCases[] = {
      {"a mistyped mode",
       {"--dismis-now"},
       "",
       1,
       "",
       "hollowmere: unknown option \"--dismis-now\"; no display for the menu-bar application (DISPLAY is "
       "not set); command-line modes: --request-accessibility,"},
      {"no option",
       {},
       "",
       1,
       "",
       "hollowmere: no display for the menu-bar application (DISPLAY is not set);"},
      {"a display nobody serves",
       {"--open-settings"},
       ":1987",
       1,
       "",
       "hollowmere: no display for the menu-bar application (cannot open display :1987);"},
      {"help", {"--help"}, "", 0, "--dismiss-now                  outcome line", ""},
      {"version",
       {"--version"},
       "",
       0,
       "Hollowmere " HM_TEST_VERSION " (build " HM_TEST_BUILD_NUMBER ")\n",
       ""},
  };
  // Both executables have to give the same answers, so the table holds nothing that depends on the
  // bundle.
  for (const std::string& executable : {hmtest::ProductExecutable(), hmtest::PlainExecutable()}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(executable + ": " + c.name);
      std::vector<std::string> argv{executable};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      // The two emptied variables keep the session that runs the tests from supplying a display or
      // a platform plugin of its own, which would let the application start.
      hmtest::ProcessResult result = hmtest::RunProcess(
          argv, 30, "", {{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
      // A process that aborts ends by a signal, so zero here means it left through a normal exit.
      EXPECT_EQ(result.signal, 0);
      EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
      // An empty expectation means the stream must be empty. Otherwise the output needs to contain
      // the text, while the error output must begin with it.
      if (c.out.empty()) {
        EXPECT_EQ(result.out, "");
      } else {
        EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
      }
      if (c.err.empty()) {
        EXPECT_EQ(result.err, "");
      } else {
        EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << result.err;
        // The check above leaves the end of the message open; counting line breaks is what holds
        // it to a single line.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      }
    }
  }
}

}  // namespace
