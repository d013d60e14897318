// The status item in a real tray: a private X server with a tray host, the
// application of the personal bundle, and clicks sent with xdotool.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tests/app/AppTestSupport.h"
#include "tests/app/settings/XDisplay.h"
#include "tests/support/HmSim.h"
#include "tests/support/TestSupport.h"

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

struct Point {
  int x = -1;
  int y = -1;
};

// One window of the tree, from a line of "xwininfo -tree":
//   0x200006 "Hollowmere Personal": ("hollowmere" "Hollowmere Personal")  22x22+0+0  +1257+1
struct TreeWindow {
  std::string id;
  int w = 0, h = 0, x = 0, y = 0;  // size and position on the screen
};

std::optional<TreeWindow> windowOnLine(const std::string& line, const std::string& marker) {
  size_t at = line.find(marker);
  if (at == std::string::npos) return std::nullopt;
  size_t close = line.find(')', at + marker.size());
  if (close == std::string::npos) return std::nullopt;
  TreeWindow window;
  int rx = 0, ry = 0;
  if (std::sscanf(line.c_str() + close + 1, " %dx%d%d%d %d%d", &window.w, &window.h, &rx, &ry, &window.x,
                  &window.y) != 6)
    return std::nullopt;
  std::istringstream words(line);
  words >> window.id;
  return window;
}

std::vector<std::string> windowTree(const std::string& root) {
  std::vector<std::string> argv{"/usr/bin/xwininfo", "-tree"};
  if (root.empty()) {
    argv.push_back("-root");
  } else {
    argv.insert(argv.end(), {"-id", root});
  }
  return hmtest::SplitLines(hmtest::RunProcess(argv, 10).out);
}

// The centre of the application's icon once the tray has embedded it: the
// icon window is inside the panel's tree, and the panel has grown to hold it.
// Before that the icon is a window of its own, or sits where the panel grows from.
Point trayIconCentre() {
  std::optional<TreeWindow> panel;
  for (const std::string& line : windowTree("")) {
    if ((panel = windowOnLine(line, "\"panel\": (\"panel\""))) break;
  }
  if (!panel) return {};
  for (const std::string& line : windowTree(panel->id)) {
    std::optional<TreeWindow> icon = windowOnLine(line, "\"Hollowmere Personal\": (\"hollowmere\"");
    if (!icon || icon->w > 64 || icon->h > 64) continue;  // a window or the menu, not the icon
    bool inside = icon->x >= panel->x && icon->y >= panel->y && icon->x + icon->w <= panel->x + panel->w &&
                  icon->y + icon->h <= panel->y + panel->h;
    if (inside) return {icon->x + icon->w / 2, icon->y + icon->h / 2};
  }
  return {};
}

// The application's open menu: a window with the application's name, larger
// than the icon (the setup window's name is longer).
bool menuIsMapped() {
  for (const std::string& line : windowTree("")) {
    std::optional<TreeWindow> window = windowOnLine(line, "\"Hollowmere Personal\": (\"hollowmere\"");
    if (window && window->w > 64 && window->h > 64) return true;
  }
  return false;
}

// Lightness (0 to 255) of the screen pixels in the rectangle, read from the
// root window of the current display.
std::vector<int> screenLightness(int x, int y, int w, int h) {
  std::vector<int> values;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return values;
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (image) {
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) {
        unsigned long p = XGetPixel(image, i, j);
        int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF),
            b = static_cast<int>(p & 0xFF);
        values.push_back((std::max({r, g, b}) + std::min({r, g, b})) / 2);
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return values;
}

int xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return hmtest::RunProcess(argv, 10).exitCode;
}

// A private X server with a tray host on a 24-pixel top panel and the
// personal application in it; everything stops with the object.
class TrayDesktop {
 public:
  explicit TrayDesktop(const std::vector<std::string>& trayerColours = {}) {
    if (!x_.ok()) return;
    std::vector<std::string> trayer{"/usr/bin/trayer", "--edge",  "top",      "--align", "right",
                                    "--widthtype",     "request", "--height", "24"};
    trayer.insert(trayer.end(), trayerColours.begin(), trayerColours.end());
    tray_ = std::make_unique<hmtest::ChildProcess>(trayer);
    bool panel = hmtest::WaitFor(
        [] {
          return hmtest::RunProcess({"/usr/bin/xwininfo", "-root", "-tree"}, 10).out.find("\"panel\"") !=
                 std::string::npos;
        },
        10);
    if (!panel) return;
    app_ = std::make_unique<hmtest::ChildProcess>(std::vector<std::string>{hmtest::PersonalExecutable()},
                                                  hmtest::EnvOverrides{{"QT_QPA_PLATFORM", "xcb"}});
    hmtest::WaitFor(
        [&] {
          icon_ = trayIconCentre();
          return icon_.x >= 0;
        },
        15);
  }
  // The icon was placed in the tray.
  bool ok() const { return icon_.x >= 0; }
  Point icon() const { return icon_; }
  hmtest::ChildProcess& app() { return *app_; }

 private:
  hmtest::XvfbServer x_;
  std::unique_ptr<hmtest::ChildProcess> tray_;
  std::unique_ptr<hmtest::ChildProcess> app_;
  Point icon_;
};

class TrayTest : public ::testing::Test {
 protected:
  std::vector<std::string> clicks() {
    std::vector<std::string> found;
    for (const std::string& m : hmapptest::LogMessages(env.statusLog()))
      if (m.rfind("handleClick", 0) == 0 || m == "dismissNotifications started") found.push_back(m);
    return found;
  }
  bool waitForClicks(size_t n) {
    return hmtest::WaitFor([&] { return clicks().size() >= n; }, 10);
  }
  size_t countLogged(const std::string& prefix) {
    size_t n = 0;
    for (const std::string& m : hmapptest::LogMessages(env.statusLog()))
      if (m.rfind(prefix, 0) == 0) ++n;
    return n;
  }
  // The icon got the mouse event: it logs every one, also those it ignores.
  bool waitForMouse(const std::string& event, size_t before) {
    return hmtest::WaitFor([&] { return countLogged("statusItem mouse=" + event) > before; }, 10);
  }
  // Every run that started has logged its outcome.
  bool waitForRunsToEnd() {
    return hmtest::WaitFor(
        [&] {
          return countLogged("dismissNotifications outcome ") == countLogged("dismissNotifications started");
        },
        30);
  }

  hmtest::ScratchEnv env;
};

TEST_F(TrayTest, ClicksActOnReleaseAndOpenTheMenuOnRightOrControl) {
  TrayDesktop desktop;
  ASSERT_TRUE(desktop.ok());
  hmtest::ChildProcess& app = desktop.app();
  Point icon = desktop.icon();
  ASSERT_EQ(xdotool({"mousemove", std::to_string(icon.x), std::to_string(icon.y)}), 0);

  // Press alone does nothing; the release clicks.
  ASSERT_EQ(xdotool({"mousedown", "1"}), 0);
  ASSERT_TRUE(waitForMouse("press button=left", 0)) << app.err();
  EXPECT_TRUE(clicks().empty());
  ASSERT_EQ(xdotool({"mouseup", "1"}), 0);
  ASSERT_TRUE(waitForClicks(2));
  EXPECT_EQ(clicks(),
            (std::vector<std::string>{"handleClick type=2 modifiers=0", "dismissNotifications started"}));

  struct Case {
    const char* name;
    std::vector<std::string> keys;
    const char* button;
    const char* release;  // the release the icon logs
    std::vector<std::string> logged;
    bool menu;
  };
  const Case kCases[] = {
      {"right click", {}, "3", "release button=right", {"handleClick type=4 modifiers=0"}, true},
      {"control-left click",
       {"ctrl"},
       "1",
       "release button=left",
       {"handleClick type=2 modifiers=262144"},
       true},
      {"option-left click",
       {"alt"},
       "1",
       "release button=left",
       {"handleClick type=2 modifiers=524288", "dismissNotifications started"},
       false},
      {"middle click", {}, "2", "release button=middle", {}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The previous run has ended, so a left click starts a new one.
    ASSERT_TRUE(waitForRunsToEnd()) << app.err();
    size_t before = clicks().size();
    size_t releases = countLogged(std::string("statusItem mouse=") + c.release);
    std::vector<std::string> args;
    for (const std::string& key : c.keys) args.insert(args.end(), {"keydown", key});
    args.insert(args.end(), {"click", c.button});
    for (const std::string& key : c.keys) args.insert(args.end(), {"keyup", key});
    ASSERT_EQ(xdotool(args), 0);
    // The click is dispatched on its release, with what it logs.
    ASSERT_TRUE(waitForMouse(c.release, releases)) << app.err();
    ASSERT_TRUE(waitForClicks(before + c.logged.size()));
    std::vector<std::string> now = clicks();
    EXPECT_EQ(std::vector<std::string>(now.begin() + static_cast<long>(before), now.end()), c.logged);
    if (!c.menu) {
      EXPECT_FALSE(menuIsMapped());
    } else {
      // The open menu holds the pointer until it closes.
      ASSERT_TRUE(hmtest::WaitFor(menuIsMapped, 10));
      ASSERT_EQ(xdotool({"key", "Escape"}), 0);
      ASSERT_TRUE(hmtest::WaitFor([] { return !menuIsMapped(); }, 10));
    }
  }
  EXPECT_TRUE(app.running());

  // Ctrl+Q in the open menu quits: the loop returns and the process exits 0.
  // A slow machine may map the menu after the key arrives; then the key
  // reaches nothing and the menu is opened again.
  int exitCode = -1;
  for (int attempt = 0; attempt < 4 && exitCode != 0; ++attempt) {
    ASSERT_TRUE(waitForRunsToEnd()) << app.err();
    size_t before = clicks().size();
    ASSERT_EQ(xdotool({"click", "3"}), 0);
    ASSERT_TRUE(waitForClicks(before + 1)) << app.err();
    ASSERT_TRUE(hmtest::WaitFor(menuIsMapped, 10)) << app.err();
    ASSERT_EQ(xdotool({"key", "ctrl+q"}), 0);
    exitCode = app.wait(10);  // a sanitizer build is slow to exit
    if (exitCode != 0 && app.running()) {
      xdotool({"key", "Escape"});
      ASSERT_TRUE(hmtest::WaitFor([] { return !menuIsMapped(); }, 10));
    }
  }
  EXPECT_EQ(exitCode, 0) << app.err();
}

TEST_F(TrayTest, IconIsTintedForThePanelItSitsOn) {
  struct Case {
    const char* name;
    std::vector<std::string> trayerColours;
    bool darkPanel;
  };
  const Case kCases[] = {
      {"dark panel", {"--tint", "0x202020", "--transparent", "true", "--alpha", "0"}, true},
      {"light panel", {"--tint", "0xe8e8e8", "--transparent", "true", "--alpha", "0"}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TrayDesktop desktop(c.trayerColours);
    ASSERT_TRUE(desktop.ok());
    Point icon = desktop.icon();
    // The title ink is the far end of the lightness range from the panel.
    int inkLight = 0, inkDark = 255;
    ASSERT_TRUE(hmtest::WaitFor(
        [&] {
          std::vector<int> pixels = screenLightness(icon.x - 8, icon.y - 6, 16, 12);
          if (pixels.empty()) return false;
          inkLight = *std::max_element(pixels.begin(), pixels.end());
          inkDark = *std::min_element(pixels.begin(), pixels.end());
          return c.darkPanel ? inkLight > 200 : inkDark < 60;
        },
        20))
        << "lightest " << inkLight << " darkest " << inkDark;
    if (c.darkPanel) {
      EXPECT_GT(inkDark, 10);  // no black ink on the dark panel
    } else {
      EXPECT_LT(inkLight, 245);  // no white ink on the light panel
    }
  }
}

// Quit while a slow run presses notifications away: the run stops at once,
// logs its outcome, and the process ends; what it had not pressed stays.
TEST_F(TrayTest, QuitDuringASlowRunEndsTheProcessAndLeavesTheRest) {
  constexpr int64_t kDelivered = 76;
  nlohmann::json notifications = nlohmann::json::array();
  for (const char* app : {"Mail", "Messages", "Calendar", "Slack"}) {
    notifications.push_back({{"app", app}, {"title", "Digest"}, {"count", kDelivered / 4}});
  }
  const nlohmann::json scenario = {{"profile", "tahoe"},
                                   {"latency", {{"action", 0.5}, {"removal", 0.0}}},
                                   {"notifications", notifications}};
  hmtest::HmSim sim;
  ASSERT_GT(sim.start(scenario.dump()), 0) << sim.lastError();
  ASSERT_TRUE(sim.trustGrant(std::filesystem::canonical(hmtest::PersonalExecutable()).string()));
  auto journalDismissed = [&] {
    nlohmann::json state = sim.state();
    return state.contains("journal") ? state["journal"]["dismissed"].get<int64_t>() : -1;
  };

  TrayDesktop desktop;
  ASSERT_TRUE(desktop.ok());
  hmtest::ChildProcess& app = desktop.app();
  Point icon = desktop.icon();
  ASSERT_EQ(xdotool({"mousemove", std::to_string(icon.x), std::to_string(icon.y), "click", "1"}), 0);
  ASSERT_TRUE(hmtest::WaitFor([&] { return journalDismissed() >= 1; }, 30)) << app.err();

  // Quit from the menu; a key that arrives before the menu takes the
  // keyboard reaches nothing, so the menu is opened again.
  auto quitLogged = [&] {
    for (const std::string& m : hmapptest::LogMessages(env.statusLog()))
      if (m == "quit inFlight=true") return true;
    return false;
  };
  for (int attempt = 0; attempt < 4 && !quitLogged(); ++attempt) {
    ASSERT_EQ(xdotool({"click", "3"}), 0);
    ASSERT_TRUE(hmtest::WaitFor(menuIsMapped, 10)) << app.err();
    ASSERT_EQ(xdotool({"key", "ctrl+q"}), 0);
    if (!hmtest::WaitFor(quitLogged, 3)) xdotool({"key", "Escape"});
  }
  ASSERT_TRUE(quitLogged()) << app.err();
  // The run left would take many seconds more; the process ends well before.
  EXPECT_EQ(app.wait(4), 0) << app.err();

  std::vector<std::string> outcomes;
  for (const std::string& m : hmapptest::LogMessages(env.statusLog()))
    if (m.rfind("dismissNotifications outcome ", 0) == 0) outcomes.push_back(m);
  ASSERT_EQ(outcomes.size(), 1u);
  long long confirmed = -1, remaining = -1;
  ASSERT_EQ(std::sscanf(outcomes[0].c_str(),
                        "dismissNotifications outcome status=failed dismissed=%lld remaining=%lld",
                        &confirmed, &remaining),
            2)
      << outcomes[0];

  const nlohmann::json state = sim.state();
  const int64_t dismissed = state["journal"]["dismissed"].get<int64_t>();
  EXPECT_LE(confirmed, dismissed);
  EXPECT_EQ(confirmed + remaining, kDelivered);
  // Only notifications were pressed, and most of them are still there.
  EXPECT_EQ(state["calls"]["performAction"].get<int64_t>(), dismissed);
  EXPECT_LT(dismissed, kDelivered / 2);
  EXPECT_EQ(state["notifications"]["remaining"].get<int64_t>(), kDelivered - dismissed);
}

// The icon's logged looks, "statusItem look=..." lines of the diagnostics
// log with their time stamps in milliseconds of the day.
struct LoggedLine {
  long long ms = -1;
  std::string message;
};

std::vector<LoggedLine> timedMessages(const std::string& path, const std::string& prefix) {
  std::vector<LoggedLine> found;
  for (const std::string& line : hmtest::SplitLines(hmtest::ReadFile(path))) {
    int h = 0, m = 0, sec = 0, milli = 0;
    char zone[8] = {};
    int used = 0;
    if (std::sscanf(line.c_str(), "%*d-%*d-%*d %d:%d:%d.%d %7s %n", &h, &m, &sec, &milli, zone, &used) < 5)
      continue;
    std::string message = line.substr(static_cast<size_t>(used));
    if (message.rfind(prefix, 0) != 0) continue;
    found.push_back({((h * 60LL + m) * 60 + sec) * 1000 + milli, message});
  }
  return found;
}

// After each run the tooltip leads with what happened, and the icon shows a
// sign for it; a count left stays on the icon until the next run. The run's
// working look is drawn the moment the click is handled.
TEST_F(TrayTest, EachRunSaysWhatItDid) {
  hmtest::HmSim sim;
  const std::string exe = std::filesystem::canonical(hmtest::PersonalExecutable()).string();
  const nlohmann::json three = {{"profile", "tahoe"},
                                {"notifications", {{{"app", "Mail"}, {"title", "Lunch"}, {"count", 3}}}}};
  ASSERT_GT(sim.start(three.dump()), 0) << sim.lastError();
  ASSERT_TRUE(sim.trustGrant(exe));

  TrayDesktop desktop;
  ASSERT_TRUE(desktop.ok());
  hmtest::ChildProcess& app = desktop.app();
  const std::string diagnostics = env.diagnosticsLog();
  const std::string status = env.statusLog();
  Point icon = desktop.icon();
  ASSERT_EQ(xdotool({"mousemove", std::to_string(icon.x), std::to_string(icon.y)}), 0);

  struct Case {
    const char* name;
    std::function<bool()> prepare;
    const char* outcome;    // the outcome line's start
    const char* finalLook;  // the look right after the run
    const char* laterLook;  // the look once a passing sign has gone; "" when it stays
  };
  const nlohmann::json stuck = {{"profile", "tahoe"},
                                {"faults", {{"seed", 1}, {"ignoreAction", 1.0}}},
                                {"notifications", {{{"app", "Slack"}, {"title", "Ping"}, {"count", 2}}}}};
  const Case kCases[] = {
      {"success", [] { return true; }, "status=success dismissed=3 remaining=0",
       "look=outcome image=none badge=HM \u2713 line=Cleared 3 notifications",
       "look=ready image=none badge=HM "
       "line=Cleared 3 notifications"},
      {"nothing", [] { return true; }, "status=nothing",
       "look=outcome image=none badge=HM 0 line=Nothing to clear",
       "look=ready image=none badge=HM line=Nothing to clear"},
      {"failed", [&] { return sim.start(stuck.dump()) > 0; }, "status=failed dismissed=0 remaining=2",
       "look=outcome image=none badge=HM 2 line=Cleared 0, 2 could not be closed", ""},
      {"unavailable",
       [&] {
         sim.stop();
         return true;
       },
       "status=notificationCenterUnavailable",
       "look=outcome image=none badge=HM ! line=Notification Center is not available",
       "look=ready image=none badge=HM line=Notification Center is not available"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.prepare());
    ASSERT_TRUE(waitForRunsToEnd()) << app.err();
    const size_t outcomes = countLogged("dismissNotifications outcome ");
    const size_t clicksBefore = timedMessages(status, "handleClick").size();
    const size_t looksBefore = timedMessages(diagnostics, "statusItem look=working").size();
    ASSERT_EQ(xdotool({"click", "1"}), 0);
    ASSERT_TRUE(hmtest::WaitFor([&] { return countLogged("dismissNotifications outcome ") > outcomes; }, 60))
        << app.err();
    std::vector<std::string> ends;
    for (const std::string& m : hmapptest::LogMessages(status))
      if (m.rfind("dismissNotifications outcome ", 0) == 0) ends.push_back(m);
    EXPECT_EQ(ends.back().rfind(std::string("dismissNotifications outcome ") + c.outcome, 0), 0u)
        << ends.back();

    // The working look came with the click, before the run asked anyone.
    const std::vector<LoggedLine> clicked = timedMessages(status, "handleClick");
    const std::vector<LoggedLine> working = timedMessages(diagnostics, "statusItem look=working");
    ASSERT_GT(clicked.size(), clicksBefore);
    ASSERT_GT(working.size(), looksBefore);
    const long long delay = working[looksBefore].ms - clicked[clicksBefore].ms;
    RecordProperty(std::string("workingLookMs_") + c.name, std::to_string(delay));
    std::printf("%s: working look %lld ms after the click\n", c.name, delay);
    EXPECT_EQ(working[looksBefore].message.rfind("statusItem look=working image=none badge=HM\u2026 "
                                                 "line=Clearing notifications\u2026",
                                                 0),
              0u)
        << working[looksBefore].message;

    // What the icon and the tooltip show once the run has ended.
    auto lastLook = [&] {
      std::vector<LoggedLine> looks = timedMessages(diagnostics, "statusItem look=");
      return looks.empty() ? std::string() : looks.back().message;
    };
    EXPECT_TRUE(hmtest::WaitFor([&] { return lastLook() == std::string("statusItem ") + c.finalLook; }, 10))
        << lastLook();
    if (*c.laterLook) {
      EXPECT_TRUE(hmtest::WaitFor([&] { return lastLook() == std::string("statusItem ") + c.laterLook; }, 15))
          << lastLook();
    }
  }
  EXPECT_TRUE(app.running());
}

// The icon follows the permission as it is granted and withdrawn, without
// a click.
TEST_F(TrayTest, IconFollowsThePermissionAtOnce) {
  hmtest::HmSim sim;
  ASSERT_GT(sim.start(), 0) << sim.lastError();
  const std::string exe = std::filesystem::canonical(hmtest::PersonalExecutable()).string();
  TrayDesktop desktop;
  ASSERT_TRUE(desktop.ok());
  const std::string diagnostics = env.diagnosticsLog();
  auto lastLook = [&] {
    std::vector<LoggedLine> looks = timedMessages(diagnostics, "statusItem look=");
    return looks.empty() ? std::string() : looks.back().message;
  };
  ASSERT_TRUE(hmtest::WaitFor([&] { return lastLook().rfind("statusItem look=unavailable ", 0) == 0; }, 10))
      << lastLook();
  struct Case {
    const char* name;
    bool grant;
    const char* look;
  };
  const Case kCases[] = {
      {"granted", true, "statusItem look=ready image=none badge=HM line=none"},
      {"withdrawn", false, "statusItem look=unavailable image=none badge=HM! line=none"},
      {"granted again", true, "statusItem look=ready image=none badge=HM line=none"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.grant ? sim.trustGrant(exe) : sim.trustRevoke(exe));
    EXPECT_TRUE(hmtest::WaitFor([&] { return lastLook() == c.look; }, 10)) << lastLook();
  }
  EXPECT_EQ(countLogged("accessibility changed trusted="), 3u);
  EXPECT_EQ(countLogged("handleClick"), 0u) << "no click was needed";
}

// One copy per bundle: a second launch hands over to the first, which
// opens its settings window, and leaves with status 0 and no icon of its own.
TEST_F(TrayTest, SecondLaunchHandsOverToTheFirst) {
  TrayDesktop desktop;
  ASSERT_TRUE(desktop.ok());
  auto settingsShown = [] {
    return xdotool({"search", "--onlyvisible", "--name", "^Hollowmere Personal Settings$"}) == 0;
  };
  EXPECT_FALSE(settingsShown());

  hmtest::ProcessResult second =
      hmtest::RunProcess({hmtest::PersonalExecutable()}, 30, "", {{"QT_QPA_PLATFORM", "xcb"}});
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_TRUE(hmtest::WaitFor(settingsShown, 15));
  EXPECT_TRUE(desktop.app().running());
  std::vector<std::string> launches;
  for (const std::string& m : hmapptest::LogMessages(env.statusLog())) {
    if (m.rfind("applicationDidFinishLaunching", 0) == 0 || m.rfind("launch ", 0) == 0) {
      launches.push_back(m.substr(0, m.find(" pid=")));
    }
  }
  // The two copies write their lines in either order.
  std::sort(launches.begin(), launches.end());
  EXPECT_EQ(launches.size(), 3u);
  EXPECT_EQ(launches, (std::vector<std::string>{launches.empty() ? "" : launches[0],
                                                "launch another copy is running handedOver=true",
                                                "launch handOver from another copy; showing settings"}));
  ASSERT_FALSE(launches.empty());
  EXPECT_EQ(launches[0].rfind("applicationDidFinishLaunching", 0), 0u);
}

// Without the simulated System Settings the workspace opens URLs through the
// desktop's handler of their scheme, as on a user's machine: the setup
// window's button reaches the handler registered for the settings scheme.
TEST_F(TrayTest, SetupButtonOpensTheAccessibilityPageThroughTheDesktopHandler) {
  ASSERT_FALSE(hmtest::FileExists(env.path("simroot/workspace")));
  const std::string opened = env.path("opened.txt");
  const std::string handler = env.path("handler.sh");
  hmtest::WriteFile(handler, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n");
  std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
  hmtest::WriteFile(env.path("home/.local/share/applications/hm-settings-test.desktop"),
                    "[Desktop Entry]\nType=Application\nName=Settings test\nNoDisplay=true\nExec=" + handler +
                        " %u\nMimeType=x-scheme-handler/x-apple.systempreferences;\n");
  hmtest::WriteFile(
      env.path("home/.config/mimeapps.list"),
      "[Default Applications]\nx-scheme-handler/x-apple.systempreferences=hm-settings-test.desktop\n");

  hmtest::XvfbServer x;
  ASSERT_TRUE(x.ok());
  // The product flavor without the permission opens the setup window at launch.
  hmtest::ChildProcess app({hmtest::ProductExecutable()}, {{"QT_QPA_PLATFORM", "xcb"}});
  std::string window;
  ASSERT_TRUE(hmtest::WaitFor(
      [&] {
        hmtest::ProcessResult found = hmtest::RunProcess(
            {"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Set Up Hollowmere$"}, 10);
        window = found.exitCode == 0 ? hmtest::SplitLines(found.out).front() : "";
        return !window.empty();
      },
      20))
      << app.err();
  const std::string page =
      "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Accessibility";
  const std::string log = env.path("home/.local/share/org.hollowmere.Hollowmere/status.log");
  auto openedLogged = [&] {
    for (const std::string& m : hmapptest::LogMessages(log))
      if (m == "openAccessibilitySettings opened=" + page) return true;
    return false;
  };
  // Return presses the window's button once the window has the keyboard.
  for (int attempt = 0; attempt < 3 && !openedLogged(); ++attempt) {
    ASSERT_EQ(xdotool({"windowfocus", "--sync", window}), 0);
    ASSERT_EQ(xdotool({"key", "Return"}), 0);
    hmtest::WaitFor(openedLogged, 5);
  }
  EXPECT_TRUE(openedLogged()) << app.err();
  EXPECT_TRUE(hmtest::WaitFor([&] { return !hmtest::ReadFile(opened).empty(); }, 20));
  EXPECT_EQ(hmtest::SplitLines(hmtest::ReadFile(opened)).front(), page);
}

}  // namespace
