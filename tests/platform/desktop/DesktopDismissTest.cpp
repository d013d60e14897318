// hollowmere --dismiss-now against Debian's real notification servers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>

#include "tests/platform/desktop/DesktopSession.h"

namespace hmtest {
namespace {

std::string Diagnostics(const ScratchEnv& scratch) { return ReadFile(scratch.diagnosticsLog()); }

// What dunst holds, shown and waiting, by its own count; -1 when it cannot say.
int DunstHolds(const DesktopSession& session) {
  int held = 0;
  for (const char* which : {"displayed", "waiting"}) {
    ProcessResult r = RunProcess({"/usr/bin/dunstctl", "count", which}, 30, "", session.env());
    if (r.exitCode != 0) return -1;
    held += std::atoi(r.out.c_str());
  }
  return held;
}

struct Case {
  const char* name;
  const NotificationServer* server;
  const char* language;
  const char* outcome;
  int closed;               // NotificationClosed signals the run brings
  int showingAtStart;       // top-level windows the server shows with the five (-1: it has no tree)
  const char* diagnostics;  // a line the run must write ("" for none)
  const char* second;       // the outcome of a run right after
  int own = 0;              // NotificationClosed of the notification each run posts itself
  const char* pressed = "";  // the close control the run presses, as its log shows it ("" when none)
  // GNOME's application notifications too: three of two applications, the
  // shell's saved list of them as it wrote it or in its place something
  // that is no list (a directory, which the shell cannot replace as it saves).
  enum class Apps { none, listed, notAList } apps = Apps::none;
};

// The route --self-check names for each server.
std::string RouteOf(const NotificationServer* server) {
  if (server == &kXfce) return "route=close-by-number";
  if (server == &kDunst) return "route=close-all";
  if (server == &kGnomeShell) return "route=close-by-number+app-notifications";
  return "route=tree";
}

const Case kCases[] = {
    {"mate", &kMate, "", "success|5|0", 5, 5, "desktop server=mate-notification-daemon", "nothing|0|0"},
    {"mate-de", &kMate, "de", "success|5|0", 5, 5, "desktop server=mate-notification-daemon", "nothing|0|0"},
    // One bubble at a time: each one closed brings up the next.
    {"notification-daemon", &kNotificationDaemon, "", "success|5|0", 5, 1,
     "desktop server=notification-daemon", "nothing|0|0"},
    {"notification-daemon-de", &kNotificationDaemon, "de", "success|5|0", 5, 1,
     "desktop server=notification-daemon", "nothing|0|0"},
    // No close control in its tree: closed by number, the run's own
    // notification telling the newest.
    {"xfce", &kXfce, "", "success|5|0", 5, 5,
     "notification server without tree server=xfce4-notifyd before=5 closed=5", "nothing|0|0", 1},
    {"xfce-de", &kXfce, "de", "success|5|0", 5, 5, "server=xfce4-notifyd before=5 closed=5", "nothing|0|0",
     1},
    // No tree: its own close-all, counted by its signals.
    {"dunst", &kDunst, "", "success|5|0", 5, -1,
     "notification server without tree server=dunst before=5 closed=5 remaining=0", "nothing|0|0"},
    {"dunst-de", &kDunst, "de", "success|5|0", 5, -1, "server=dunst before=5 closed=5", "nothing|0|0"},
    // Qt 5: one window holds every bubble, each with an "x" beside its texts.
    {"lxqt", &kLxqt, "", "success|5|0", 5, 1, "desktop server=lxqt-notificationd", "nothing|0|0", 0,
     "axbutton axclosebutton push button atspi:"},
    {"lxqt-de", &kLxqt, "de", "success|5|0", 5, 1, "desktop server=lxqt-notificationd", "nothing|0|0", 0,
     "axbutton axclosebutton push button atspi:"},
    // The applet's own window and one popup at a time, "Close" in its header.
    {"plasma", &kPlasma, "", "success|5|0", 5, 2, "desktop server=plasmawindowed name=\"Plasma\"",
     "nothing|0|0", 0, "axbutton axclosebutton push button close notify-send"},
    // The applet's German catalog names its close button.
    {"plasma-de", &kPlasma, "de", "success|5|0", 5, 2, "desktop server=plasmawindowed", "nothing|0|0", 0,
     "axbutton axclosebutton push button schließen notify-send"},
    // No close control to press: the shell closes by number, each
    // application's notifications are removed by the ids its saved list holds.
    {"gnome", &kGnomeShell, "", "success|8|0", 5, -1,
     "notification server without tree server=gnome-shell before=8 closed=8 remaining=0", "nothing|0|0", 1,
     "", Case::Apps::listed},
    {"gnome-de", &kGnomeShell, "de", "success|8|0", 5, -1,
     "notification server without tree server=gnome-shell before=8 closed=8 remaining=0", "nothing|0|0", 1,
     "", Case::Apps::listed},
    // A list that cannot be read names nothing to remove: the numbers are
    // closed, the run fails.
    {"gnome-not-a-list", &kGnomeShell, "", "failed|5|0", 5, -1,
     "notification server cannot be cleared server=gnome-shell", "failed|0|0", 1, "", Case::Apps::notAList},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DesktopDismiss : public testing::TestWithParam<Case> {};

// One session per case: the cases run side by side, each on its own display and bus.
TEST_P(DesktopDismiss, FiveNotificationsTwoWithActions) {
  const Case& c = GetParam();
  if (c.server->gnome && !std::filesystem::exists(c.server->path))
    GTEST_SKIP() << c.server->path << " is not installed (scripts/setup.sh installs it)";
  {
    ScratchEnv scratch;
    DesktopSession session(scratch, c.language);
    ASSERT_EQ(session.error(), "");
    ASSERT_TRUE(session.startServer(*c.server)) << session.error();
    ASSERT_TRUE(session.startMonitor()) << session.error();
    ASSERT_TRUE(session.postFive()) << session.error();
    const std::string saved = session.savedAppNotificationsPath();
    if (c.apps != Case::Apps::none) {
      ASSERT_TRUE(session.postAppNotification(kGnomeApps[0], "m1", "Mail", true)) << session.error();
      ASSERT_TRUE(session.postAppNotification(kGnomeApps[0], "m2", "More mail")) << session.error();
      ASSERT_TRUE(session.postAppNotification(kGnomeApps[1], "c1", "Chat")) << session.error();
      // The shell saves its list before it answers.
      ASSERT_TRUE(std::filesystem::exists(saved));
    }
    if (c.apps == Case::Apps::notAList) {
      // The shell may save its list again between the two steps: try until
      // the directory stands in its place (the shell's saves cannot replace it).
      ASSERT_TRUE(WaitFor(
          [&] {
            std::error_code ignored;
            std::filesystem::remove(saved, ignored);
            std::filesystem::create_directory(saved, ignored);
            return std::filesystem::is_directory(saved, ignored);
          },
          10));
    }
    ASSERT_TRUE(WaitFor([&] { return session.posted() == 5; }, 30)) << "posted=" << session.posted();
    ASSERT_TRUE(WaitFor([&] { return session.bubbles() == c.showingAtStart; }, 30))
        << "bubbles=" << session.bubbles();
    // Senders with actions post on their own: a server without a tree must
    // hold all five before the run counts them.
    if (c.server == &kDunst) {
      ASSERT_TRUE(WaitFor([&] { return DunstHolds(session) == 5; }, 30)) << "held=" << DunstHolds(session);
    }

    const std::string check = session.hollowmere({"--self-check"}).out;
    EXPECT_NE(check.find(std::string(" desktop server=") + c.server->name + " "), std::string::npos) << check;
    EXPECT_NE(check.find(RouteOf(c.server)), std::string::npos) << check;

    ProcessResult run = session.hollowmere({"--dismiss-now"});
    EXPECT_EQ(run.out, std::string(c.outcome) + "\n")
        << run.err << Diagnostics(scratch) << session.hollowmere({"--self-check"}).out
        << session.serverOutput();
    if (c.closed > 0) {
      EXPECT_TRUE(WaitFor([&] { return session.closedSignals() >= c.closed + c.own; }, 30));
      EXPECT_TRUE(session.sendersDone(30));
    } else {
      EXPECT_EQ(session.bubbles(), c.showingAtStart);
    }
    EXPECT_EQ(session.closedSignals(), c.closed + c.own);
    // Pressing a notification's own button would answer its sender.
    EXPECT_EQ(session.actionSignals(), 0);
    EXPECT_EQ(session.senderAnswers(), "");
    EXPECT_NE(Diagnostics(scratch).find(c.diagnostics), std::string::npos) << Diagnostics(scratch);
    if (*c.pressed) {
      EXPECT_NE(Diagnostics(scratch).find(std::string("snapshot=") + c.pressed), std::string::npos)
          << Diagnostics(scratch);
    }
    EXPECT_TRUE(session.serverAnswers()) << session.serverOutput();
    // The shell removes its saved list with the last one it holds, once
    // that one's source is gone: on a loaded machine a moment after the run.
    if (c.apps == Case::Apps::listed) {
      EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(saved); }, 30));
    }
    if (c.apps == Case::Apps::notAList) {
      EXPECT_TRUE(std::filesystem::is_directory(saved));
    }
    EXPECT_EQ(session.hollowmere({"--dismiss-now"}).out, std::string(c.second) + "\n") << Diagnostics(scratch);
    EXPECT_TRUE(WaitFor([&] { return session.closedSignals() >= c.closed + 2 * c.own; }, 30));
    EXPECT_EQ(session.closedSignals(), c.closed + 2 * c.own);
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, DesktopDismiss, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

TEST(DesktopDismissWithout, NotificationServer) {
  for (const char* language : {"", "de"}) {
    SCOPED_TRACE(language);
    ScratchEnv scratch;
    DesktopSession session(scratch, language);
    ASSERT_EQ(session.error(), "");
    // The desktop is chosen without being asked: no simulated system runs.
    ProcessResult run = session.hollowmere({"--dismiss-now"}, {{"HM_PLATFORM", ""}});
    EXPECT_EQ(run.out, "notificationCenterUnavailable|0|0\n") << run.err;
  }
}

}  // namespace
}  // namespace hmtest
