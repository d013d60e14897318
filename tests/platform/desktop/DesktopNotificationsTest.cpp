// Test notifications on the desktop go to the session's notification server
// through org.freedesktop.Notifications.Notify, with the application's name
// and icon, and the log says what the server took.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "tests/platform/desktop/DesktopSession.h"

namespace {

// The Notify calls in dbus-monitor's output that got a method return, with
// the first lines of their arguments (name, replaced id, icon).
struct NotifyCalls {
  int answered = 0;
  std::vector<std::string> arguments;
};

NotifyCalls notifyCalls(const std::string& monitored) {
  static const std::regex call(R"(^method call .* sender=(\S+) .* serial=(\d+) .*member=Notify$)");
  static const std::regex answer(R"(^method return .* destination=(\S+) serial=\d+ reply_serial=(\d+))");
  std::map<std::string, bool> calls;  // sender/serial -> answered
  NotifyCalls found;
  std::istringstream lines(monitored);
  std::string line;
  std::string* collecting = nullptr;
  int argumentLines = 0;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (std::regex_search(line, match, call)) {
      calls[match[1].str() + "/" + match[2].str()] = false;
      found.arguments.emplace_back();
      collecting = &found.arguments.back();
      argumentLines = 3;
      continue;
    }
    if (std::regex_search(line, match, answer)) {
      auto it = calls.find(match[1].str() + "/" + match[2].str());
      if (it != calls.end() && !it->second) {
        it->second = true;
        ++found.answered;
      }
    }
    if (collecting && argumentLines > 0 && line.rfind("   ", 0) == 0) {
      *collecting += line + "\n";
      --argumentLines;
    } else {
      collecting = nullptr;
    }
  }
  return found;
}

// Runs the product's --send-test-notifications on the desktop; its status log.
std::string sendTestNotifications(const hmtest::DesktopSession& session) {
  hmtest::EnvOverrides env = session.env();
  env.push_back({"HM_PLATFORM", "desktop"});
  hmtest::ProcessResult result =
      hmtest::RunProcess({hmtest::ProductExecutable(), "--send-test-notifications"}, 60, "", env);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return hmtest::ReadFile(std::string(std::getenv("XDG_DATA_HOME")) + "/org.hollowmere.Hollowmere/status.log");
}

TEST(DesktopNotifications, ThreeTestNotificationsReachTheServer) {
  hmtest::ScratchEnv scratch;
  hmtest::DesktopSession session(scratch);
  ASSERT_EQ(session.error(), "");
  ASSERT_TRUE(session.startServer(hmtest::kMate)) << session.error();
  hmtest::ChildProcess monitor({"/usr/bin/dbus-monitor", "--session",
                                "type='method_call',interface='org.freedesktop.Notifications',member='Notify'",
                                "type='method_return'"},
                               session.env());
  // dbus-monitor prints its own NameAcquired/NameLost once it listens.
  ASSERT_TRUE(hmtest::WaitFor([&] { return !monitor.out().empty() || !monitor.running(); }, 30) &&
              monitor.running())
      << monitor.err();

  const std::string log = sendTestNotifications(session);
  EXPECT_NE(log.find(" sendTestNotificationsLaunch scheduled=3 permissionGranted=true\n"), std::string::npos)
      << log;

  ASSERT_TRUE(hmtest::WaitFor([&] { return notifyCalls(monitor.out()).answered >= 3; }, 30)) << monitor.out();
  const NotifyCalls calls = notifyCalls(monitor.out());
  EXPECT_EQ(calls.answered, 3);
  ASSERT_EQ(calls.arguments.size(), 3u);
  for (const std::string& arguments : calls.arguments) {
    EXPECT_EQ(arguments,
              "   string \"Hollowmere\"\n   uint32 0\n   string \"org.hollowmere.Hollowmere\"\n");
  }
  // The server shows them: one bubble each.
  EXPECT_TRUE(hmtest::WaitFor([&] { return session.bubbles() == 3; }, 30)) << session.bubbles();
  monitor.stop();
}

TEST(DesktopNotifications, WithoutAServerNothingIsTakenAndTheLogSaysWhy) {
  hmtest::ScratchEnv scratch;
  hmtest::DesktopSession session(scratch);
  ASSERT_EQ(session.error(), "");
  const std::string log = sendTestNotifications(session);
  EXPECT_NE(log.find(" sendTestNotificationsLaunch scheduled=0 permissionGranted=false "
                     "error=No notification server runs in this session\n"),
            std::string::npos)
      << log;
}

}  // namespace
