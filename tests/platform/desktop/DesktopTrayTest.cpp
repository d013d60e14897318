// The tray application on a real desktop: Xvfb with a tray host, MATE's
// notification server, and the three ways to start a run: a left click on
// the icon, the menu's item, the global shortcut.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/desktop/DesktopSession.h"

namespace hmtest {
namespace {

struct Box {
  int x = -1;
  int y = -1;
  int w = 0;
  int h = 0;
};

// The application's mapped windows, from the window tree:
// "Hollowmere Personal": ("hollowmere" ...)  22x22+0+0  +X+Y.
std::vector<Box> ourWindows(const DesktopSession& session) {
  std::vector<Box> found;
  ProcessResult tree = RunProcess({"/usr/bin/xwininfo", "-root", "-tree"}, 10, "", session.env());
  for (const std::string& line : SplitLines(tree.out)) {
    size_t at = line.find("(\"hollowmere\"");
    if (at == std::string::npos) continue;
    size_t close = line.find(')', at);
    if (close == std::string::npos) continue;
    Box box;
    int rx = 0, ry = 0;
    if (std::sscanf(line.c_str() + close + 1, " %dx%d%d%d %d%d", &box.w, &box.h, &rx, &ry, &box.x, &box.y) ==
        6)
      found.push_back(box);
  }
  return found;
}

// The icon: small and inside the 24-pixel top panel.
Box trayIcon(const DesktopSession& session) {
  for (const Box& box : ourWindows(session))
    if (box.w <= 64 && box.h <= 64 && box.y >= 0 && box.y < 24) return box;
  return {};
}

// The open menu: a window of ours larger than the icon.
Box openMenu(const DesktopSession& session) {
  for (const Box& box : ourWindows(session))
    if (box.w > 64 && box.h > 64) return box;
  return {};
}

int xdotool(const DesktopSession& session, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, 10, "", session.env()).exitCode;
}

int clickAt(const DesktopSession& session, int x, int y, const char* button) {
  return xdotool(session, {"mousemove", std::to_string(x), std::to_string(y), "click", button});
}

enum class Trigger { icon, menuItem, shortcut };

struct Case {
  const char* name;
  Trigger trigger;
  bool product;       // the product bundle (its default shortcut) or the personal one
  const char* cause;  // the line that shows which way the run was started
};

const Case kCases[] = {
    {"left click on the icon", Trigger::icon, false, "handleClick type=2 modifiers=0"},
    {"menu item", Trigger::menuItem, false, "handleClick type=4 modifiers=0"},
    {"default shortcut", Trigger::shortcut, true, "hotKeyPressed"},
};

TEST(DesktopTray, EachWayToStartARunClearsTheBubbles) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchEnv scratch;
    DesktopSession session(scratch);
    ASSERT_EQ(session.error(), "");
    ASSERT_TRUE(session.startServer(kMate)) << session.error();
    ASSERT_TRUE(session.startMonitor()) << session.error();
    ASSERT_TRUE(session.post("Lunch", "See you at noon"));
    ASSERT_TRUE(session.post("Question", "Are you coming?", {"yes=Yes", "no=No"}));
    ASSERT_TRUE(session.post("Build", "Finished"));
    ASSERT_TRUE(WaitFor([&] { return session.bubbles() == 3; }, 30)) << "bubbles=" << session.bubbles();

    ChildProcess tray(
        {"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"},
        session.env());
    ASSERT_TRUE(WaitFor(
        [&] {
          return RunProcess({"/usr/bin/xwininfo", "-root", "-tree"}, 10, "", session.env())
                     .out.find("\"panel\"") != std::string::npos;
        },
        20));
    EnvOverrides appEnv = session.env();
    appEnv.push_back({"QT_QPA_PLATFORM", "xcb"});
    ChildProcess app({c.product ? ProductExecutable() : PersonalExecutable()}, appEnv);
    const std::string statusLog = c.product
                                      ? scratch.path("home/.local/share/org.hollowmere.Hollowmere/status.log")
                                      : scratch.statusLog();
    auto logged = [&](const std::string& prefix) {
      for (const std::string& line : SplitLines(ReadFile(statusLog)))
        if (auto at = line.find(prefix); at != std::string::npos) return line.substr(at);
      return std::string();
    };
    auto started = [&] { return !logged("dismissNotifications started").empty(); };
    // The status says that accessibility is on.
    ASSERT_TRUE(WaitFor([&] { return !logged("refreshStatusItem ").empty(); }, 30)) << app.err();
    EXPECT_EQ(logged("refreshStatusItem "),
              "refreshStatusItem available=true visible=true desktopAccessibility=on");

    switch (c.trigger) {
      case Trigger::icon:
        // The icon may still move while the panel settles: click until a run starts.
        ASSERT_TRUE(WaitFor(
            [&] {
              Box icon = trayIcon(session);
              if (icon.x >= 0) clickAt(session, icon.x + icon.w / 2, icon.y + icon.h / 2, "1");
              return WaitFor(started, 2);
            },
            30))
            << ReadFile(statusLog) << app.err();
        break;
      case Trigger::menuItem:
        // The first item is "Dismiss Notifications"; a menu that closed
        // before the click is opened again.
        ASSERT_TRUE(WaitFor(
            [&] {
              Box icon = trayIcon(session);
              if (icon.x < 0) return false;
              if (openMenu(session).x < 0) clickAt(session, icon.x + icon.w / 2, icon.y + icon.h / 2, "3");
              if (!WaitFor([&] { return openMenu(session).x >= 0; }, 3)) return false;
              Box menu = openMenu(session);
              clickAt(session, menu.x + menu.w / 2, menu.y + 12, "1");
              return WaitFor(started, 2);
            },
            30))
            << ReadFile(statusLog) << app.err();
        break;
      case Trigger::shortcut:
        ASSERT_TRUE(WaitFor([&] { return !logged("hotKey register ").empty(); }, 30)) << app.err();
        ASSERT_NE(logged("hotKey register ").find(" status=0"), std::string::npos)
            << logged("hotKey register ");
        ASSERT_TRUE(WaitFor(
            [&] {
              xdotool(session, {"key", "ctrl+alt+super+n"});
              return WaitFor(started, 2);
            },
            30))
            << ReadFile(statusLog) << app.err();
        break;
    }
    EXPECT_NE(logged(c.cause), "") << ReadFile(statusLog);
    if (c.trigger != Trigger::icon) {
      EXPECT_EQ(logged("handleClick type=2"), "") << ReadFile(statusLog);
    }

    ASSERT_TRUE(WaitFor([&] { return !logged("dismissNotifications outcome ").empty(); }, 60))
        << ReadFile(statusLog);
    const std::string outcome = logged("dismissNotifications outcome ");
    EXPECT_EQ(outcome.substr(0, outcome.find(" elapsedMs=")),
              "dismissNotifications outcome status=success dismissed=3 remaining=0");
    EXPECT_TRUE(WaitFor([&] { return session.closedSignals() >= 3; }, 30));
    EXPECT_TRUE(session.sendersDone(30));
    EXPECT_EQ(session.closedSignals(), 3);
    // A notification's own button would answer its sender.
    EXPECT_EQ(session.actionSignals(), 0);
    EXPECT_EQ(session.senderAnswers(), "");
    EXPECT_EQ(session.bubbles(), 0);
    app.stop();
    tray.stop();
  }
}

// With the desktop's switch off the product shows the off state and its setup
// window at launch; the window's button opens no settings page (the desktop
// has none for it) but looks again, and the window sees the switch go on.
TEST(DesktopTray, StatusAndSetupWindowFollowTheDesktopSwitch) {
  ScratchEnv scratch;
  DesktopSession session(scratch, "", false);
  ASSERT_EQ(session.error(), "");
  ASSERT_TRUE(session.startServer(kMate)) << session.error();
  ASSERT_TRUE(session.startMonitor()) << session.error();
  ASSERT_TRUE(session.post("Lunch", "See you at noon"));
  ASSERT_TRUE(WaitFor([&] { return session.bubbles() == 1; }, 30));

  EnvOverrides appEnv = session.env();
  appEnv.push_back({"QT_QPA_PLATFORM", "xcb"});
  ChildProcess app({ProductExecutable()}, appEnv);
  const std::string statusLog = scratch.path("home/.local/share/org.hollowmere.Hollowmere/status.log");
  auto logged = [&](const std::string& line) {
    for (const std::string& entry : SplitLines(ReadFile(statusLog)))
      if (entry.find(line) != std::string::npos) return true;
    return false;
  };
  ASSERT_TRUE(WaitFor(
      [&] { return logged("refreshStatusItem available=false visible=true desktopAccessibility=off"); }, 30))
      << ReadFile(statusLog) << app.err();
  std::string window;
  ASSERT_TRUE(WaitFor(
      [&] {
        ProcessResult found =
            RunProcess({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Set Up Hollowmere$"}, 10,
                       "", session.env());
        window = found.exitCode == 0 ? SplitLines(found.out).front() : "";
        return !window.empty();
      },
      30))
      << app.err();
  // Return presses the button once the window has the keyboard.
  ASSERT_TRUE(WaitFor(
      [&] {
        xdotool(session, {"windowfocus", "--sync", window});
        xdotool(session, {"key", "Return"});
        return WaitFor([&] { return logged("setupPrimaryAction checkAgain"); }, 2);
      },
      30))
      << ReadFile(statusLog);
  EXPECT_FALSE(logged("openAccessibilitySettings")) << ReadFile(statusLog);

  ASSERT_TRUE(session.setAccessibility(true)) << session.error();
  EXPECT_TRUE(WaitFor(
      [&] { return logged("refreshStatusItem available=true visible=true desktopAccessibility=on"); }, 30))
      << ReadFile(statusLog);
  // Now the shortcut clears the bubble.
  ASSERT_TRUE(WaitFor(
      [&] {
        xdotool(session, {"key", "ctrl+alt+super+n"});
        return WaitFor([&] { return logged("dismissNotifications outcome "); }, 2);
      },
      30))
      << ReadFile(statusLog);
  EXPECT_TRUE(logged("dismissNotifications outcome status=success dismissed=1 remaining=0"))
      << ReadFile(statusLog);
  EXPECT_TRUE(WaitFor([&] { return session.closedSignals() == 1; }, 30));
  app.stop();
}

}  // namespace
}  // namespace hmtest
