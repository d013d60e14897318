// A notification server that never answers: a peer that only holds the name,
// and a real server stopped with SIGSTOP. Every run ends within about one
// messaging limit instead of sd-bus's 25 s per call.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include <systemd/sd-bus.h>

#include "tests/platform/desktop/DesktopSession.h"

namespace hmtest {
namespace {

// A connection that owns org.freedesktop.Notifications and never reads what
// it is sent: every call to it waits for its caller's limit.
class SilentOwner {
 public:
  explicit SilentOwner(const DesktopSession& session) {
    std::string address;
    for (const auto& [name, value] : session.env())
      if (name == "DBUS_SESSION_BUS_ADDRESS") address = value;
    if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 ||
        sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0)
      return;
    owns_ = sd_bus_request_name(bus_, "org.freedesktop.Notifications", 0) >= 0;
  }
  ~SilentOwner() { sd_bus_flush_close_unref(bus_); }
  SilentOwner(const SilentOwner&) = delete;
  SilentOwner& operator=(const SilentOwner&) = delete;
  bool owns() const { return owns_; }

 private:
  sd_bus* bus_ = nullptr;
  bool owns_ = false;
};

constexpr double kLimit = 1;

struct Case {
  const char* name;
  const NotificationServer* stopped;  // null: the silent owner
  const char* argument;
  const char* output;  // the start of what the run prints
};

const Case kCases[] = {
    {"silent-owner-dismiss", nullptr, "--dismiss-now", "notificationCenterUnavailable|0|0\n"},
    {"silent-owner-self-check", nullptr, "--self-check", "trusted="},
    // A server that does not answer is not there to clear, silent from the start or stopped,
    // whatever its route.
    {"stopped-server-dismiss", &kMate, "--dismiss-now", "notificationCenterUnavailable|0|"},
    {"stopped-server-self-check", &kMate, "--self-check", "trusted="},
    {"stopped-xfce-dismiss", &kXfce, "--dismiss-now", "notificationCenterUnavailable|0|0\n"},
    {"stopped-dunst-dismiss", &kDunst, "--dismiss-now", "notificationCenterUnavailable|0|0\n"},
};

TEST(DesktopSilentServer, EveryRunEndsWithinTwoLimits) {
  using Clock = std::chrono::steady_clock;
  const EnvOverrides limit = {{"HM_AX_MESSAGING_TIMEOUT", "1"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchEnv scratch;
    DesktopSession session(scratch);
    ASSERT_EQ(session.error(), "");
    // What the same run takes with nobody holding the name: start-up and
    // reading the desktop, which a slow (sanitized) build makes long.
    const Clock::time_point baseStarted = Clock::now();
    ASSERT_GE(session.hollowmere({c.argument}, limit).exitCode, 0);
    const double base = std::chrono::duration<double>(Clock::now() - baseStarted).count();
    std::unique_ptr<SilentOwner> owner;
    if (c.stopped) {
      ASSERT_TRUE(session.startServer(*c.stopped)) << session.error();
      ASSERT_TRUE(session.post("Lunch", "See you at noon"));
      ASSERT_TRUE(session.post("Build", "Finished"));
      // dunst has no tree; it holds both once notify-send has its answer.
      if (c.stopped != &kDunst) {
        ASSERT_TRUE(WaitFor([&] { return session.bubbles() == 2; }, 30)) << "bubbles=" << session.bubbles();
      }
      ASSERT_TRUE(StopProcess(session.serverPid()));
    } else {
      owner = std::make_unique<SilentOwner>(session);
      ASSERT_TRUE(owner->owns());
    }
    // Killed when it runs past two limits more than that.
    const Clock::time_point started = Clock::now();
    ProcessResult run = session.hollowmere({c.argument}, limit, base + 2 * kLimit);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (c.stopped) kill(session.serverPid(), SIGCONT);
    std::printf("%s: %.2f s (%.2f s without a server, limit %.0f s)\n", c.name, seconds, base, kLimit);
    EXPECT_FALSE(run.timedOut) << run.out << run.err;
    EXPECT_EQ(run.out.rfind(c.output, 0), 0u) << run.out << run.err;
  }
}

}  // namespace
}  // namespace hmtest
