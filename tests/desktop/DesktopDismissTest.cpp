// hollowmere --dismiss-now against Debian's real notification servers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/desktop/DesktopSession.h"

namespace hmtest {
namespace {

std::string Diagnostics(const ScratchEnv& scratch) {
  return ReadFile(scratch.path("home/.local/state/hollowmere/hollowmere_detailed_diagnostics.log"));
}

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
  int showingAtStart;       // bubbles the server shows of the five (-1: it has no tree)
  const char* diagnostics;  // a line the run must write ("" for none)
};

const Case kCases[] = {
    {"mate", &kMate, "", "success|5|0", 5, 5, "desktop server=mate-notification-daemon"},
    {"mate-de", &kMate, "de", "success|5|0", 5, 5, "desktop server=mate-notification-daemon"},
    // One bubble at a time: each one closed brings up the next.
    {"notification-daemon", &kNotificationDaemon, "", "success|5|0", 5, 1,
     "desktop server=notification-daemon"},
    {"notification-daemon-de", &kNotificationDaemon, "de", "success|5|0", 5, 1,
     "desktop server=notification-daemon"},
    // No close control: nothing may be pressed, the five stay.
    {"xfce", &kXfce, "", "failed|0|5", 0, 5,
     "desktop server=xfce4-notifyd name=\"Xfce Notify Daemon\" version=0.7.3 cannot-clear=its bubbles have "
     "no close control"},
    {"xfce-de", &kXfce, "de", "failed|0|5", 0, 5, "cannot-clear=its bubbles have no close control"},
    // No tree: its own close-all, counted by its signals.
    {"dunst", &kDunst, "", "success|5|0", 5, -1,
     "notification server without tree server=dunst before=5 closed=5 remaining=0"},
    {"dunst-de", &kDunst, "de", "success|5|0", 5, -1, "server=dunst before=5 closed=5"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DesktopDismiss : public testing::TestWithParam<Case> {};

// One session per case: the cases run side by side, each on its own display and bus.
TEST_P(DesktopDismiss, FiveNotificationsTwoWithActions) {
  const Case& c = GetParam();
  {
    ScratchEnv scratch;
    DesktopSession session(scratch, c.language);
    ASSERT_EQ(session.error(), "");
    ASSERT_TRUE(session.startServer(*c.server)) << session.error();
    ASSERT_TRUE(session.startMonitor()) << session.error();
    ASSERT_TRUE(session.post("Lunch", "See you at noon"));
    ASSERT_TRUE(session.post("Question", "Are you coming?", {"yes=Yes", "no=No"}));
    ASSERT_TRUE(session.post("Build", "Finished"));
    ASSERT_TRUE(session.post("Chat", "New message", {"reply=Reply", "options=Options"}));
    ASSERT_TRUE(session.post("Backup", "Done"));
    ASSERT_TRUE(WaitFor([&] { return session.bubbles() == c.showingAtStart; }, 30))
        << "bubbles=" << session.bubbles();
    // Senders with actions post on their own: a server without a tree must
    // hold all five before the run counts them.
    if (c.server == &kDunst) {
      ASSERT_TRUE(WaitFor([&] { return DunstHolds(session) == 5; }, 30)) << "held=" << DunstHolds(session);
    }

    ProcessResult run = session.hollowmere({"--dismiss-now"});
    EXPECT_EQ(run.out, std::string(c.outcome) + "\n")
        << run.err << Diagnostics(scratch) << session.hollowmere({"--self-check"}).out
        << session.serverOutput();
    if (c.closed > 0) {
      EXPECT_TRUE(WaitFor([&] { return session.closedSignals() >= c.closed; }, 30));
      EXPECT_TRUE(session.sendersDone(30));
    } else {
      EXPECT_EQ(session.bubbles(), c.showingAtStart);
    }
    EXPECT_EQ(session.closedSignals(), c.closed);
    // Pressing a notification's own button would answer its sender.
    EXPECT_EQ(session.actionSignals(), 0);
    EXPECT_EQ(session.senderAnswers(), "");
    EXPECT_NE(Diagnostics(scratch).find(c.diagnostics), std::string::npos) << Diagnostics(scratch);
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
