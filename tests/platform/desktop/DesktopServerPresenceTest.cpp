// Whether a notification server is there to clear: one that goes silent or
// away in the middle of a run ends it as unavailable with what the run
// confirmed, and is never sent a signal; one that is present but offers no
// way to clear it ends the run failed, named in the diagnostics.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <systemd/sd-bus.h>

#include "tests/platform/desktop/DesktopSession.h"

namespace hmtest {
namespace {

std::string Diagnostics(const ScratchEnv& scratch) { return ReadFile(scratch.diagnosticsLog()); }

std::string BusAddress(const DesktopSession& session) {
  for (const auto& [name, value] : session.env())
    if (name == "DBUS_SESSION_BUS_ADDRESS") return value;
  return {};
}

sd_bus* OpenBus(const DesktopSession& session) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return nullptr;
  if (sd_bus_set_address(bus, BusAddress(session).c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_start(bus) < 0)
    return sd_bus_flush_close_unref(bus);
  return bus;
}

// A connection of the test's own to the session's bus, served on a thread
// from serve() until it goes.
class ServedBus {
 public:
  explicit ServedBus(const DesktopSession& session) : bus_(OpenBus(session)) {}
  ~ServedBus() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    sd_bus_flush_close_unref(bus_);
  }
  ServedBus(const ServedBus&) = delete;
  ServedBus& operator=(const ServedBus&) = delete;
  sd_bus* get() const { return bus_; }
  // Each message no handler takes goes to unhandled, and serving ends when
  // it returns false. Without one, the bus answers unknown calls itself.
  void serve(std::function<bool(sd_bus_message*)> unhandled = nullptr) {
    thread_ = std::thread([this, unhandled = std::move(unhandled)] {
      while (!done_) {
        sd_bus_message* message = nullptr;
        const int r = sd_bus_process(bus_, unhandled ? &message : nullptr);
        if (r < 0) return;
        const bool more = !message || unhandled(message);
        sd_bus_message_unref(message);
        if (!more) return;
        // Woken by the bus, or now and then to see whether the test is over.
        if (r == 0 && sd_bus_wait(bus_, 100'000) < 0) return;
      }
    });
  }

 private:
  sd_bus* bus_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Sends the server a signal at the second NotificationClosed on the bus: the
// run has seen the first bubble go (it presses the next one only then) and
// has more to go.
class AtSecondClose {
 public:
  AtSecondClose(const DesktopSession& session, pid_t server, int signal) : bus_(session) {
    if (!bus_.get() ||
        sd_bus_add_match(
            bus_.get(), nullptr,
            "type='signal',interface='org.freedesktop.Notifications',member='NotificationClosed'", nullptr,
            nullptr) < 0)
      return;
    ready_ = true;
    bus_.serve([this, server, signal](sd_bus_message* message) {
      if (!sd_bus_message_is_signal(message, "org.freedesktop.Notifications", "NotificationClosed") ||
          ++closes_ < 2)
        return true;
      kill(server, signal);
      sent_ = true;
      return false;
    });
  }
  bool ready() const { return ready_; }
  bool sent() const { return sent_; }

 private:
  bool ready_ = false;
  int closes_ = 0;  // the serving thread's
  std::atomic<bool> sent_{false};
  ServedBus bus_;  // last: its thread ends before the rest goes
};

// Signals waiting for the process, its own and its threads' shared ones.
std::string PendingSignals(pid_t pid) {
  std::string pending;
  for (const std::string& line : SplitLines(ReadFile("/proc/" + std::to_string(pid) + "/status")))
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) pending += line + "\n";
  return pending;
}

struct GoneCase {
  const char* name;
  const NotificationServer* server;
  int signal;  // SIGSTOP: it stops answering; SIGKILL: its name goes away
};

// Servers that show one bubble at a time: closing one brings up the next,
// so the run is mid-way at the second close.
const GoneCase kGoneCases[] = {
    {"notification-daemon-stops", &kNotificationDaemon, SIGSTOP},
    {"notification-daemon-killed", &kNotificationDaemon, SIGKILL},
    {"plasma-stops", &kPlasma, SIGSTOP},
};

TEST(DesktopServerPresence, AServerThatGoesMidRunEndsItUnavailableAndIsNeverSignalled) {
  for (const GoneCase& c : kGoneCases) {
    SCOPED_TRACE(c.name);
    ScratchEnv scratch;
    DesktopSession session(scratch);
    ASSERT_EQ(session.error(), "");
    ASSERT_TRUE(session.startServer(*c.server)) << session.error();
    ASSERT_TRUE(session.startMonitor()) << session.error();
    ASSERT_TRUE(session.postFive()) << session.error();
    ASSERT_TRUE(WaitFor([&] { return session.posted() == 5; }, 30)) << "posted=" << session.posted();
    const pid_t pid = session.serverPid();
    std::string pendingWhileStopped;
    ProcessResult run;
    {
      AtSecondClose trigger(session, pid, c.signal);
      ASSERT_TRUE(trigger.ready());
      run = session.hollowmere({"--dismiss-now"}, {{"HM_AX_MESSAGING_TIMEOUT", "1"}});
      EXPECT_TRUE(trigger.sent());
      if (c.signal == SIGSTOP) {
        // Nothing the run sent is waiting for the server when it goes on.
        EXPECT_TRUE(WaitFor([&] { return ReadFile("/proc/" + std::to_string(pid) + "/stat").find(") T ") !=
                                         std::string::npos; },
                            10));
        pendingWhileStopped = PendingSignals(pid);
        kill(pid, SIGCONT);
      }
    }
    const std::string prefix = "notificationCenterUnavailable|";
    EXPECT_EQ(run.out.rfind(prefix, 0), 0u) << run.out << run.err << Diagnostics(scratch);
    if (run.out.rfind(prefix, 0) != 0) continue;
    const long dismissed = std::strtol(run.out.c_str() + prefix.size(), nullptr, 10);
    // The first bubble's going was seen; never more than the server
    // confirmed, and the run did not get to the end.
    EXPECT_GE(dismissed, 1) << run.out << Diagnostics(scratch);
    EXPECT_LT(dismissed, 5) << run.out;
    EXPECT_TRUE(WaitFor([&] { return session.closedSignals() >= dismissed; }, 30))
        << run.out << " closed=" << session.closedSignals();
    EXPECT_NE(Diagnostics(scratch).find("notification server lost pid=" + std::to_string(pid)), std::string::npos)
        << Diagnostics(scratch);
    EXPECT_EQ(session.actionSignals(), 0);
    if (c.signal == SIGSTOP) {
      EXPECT_EQ(pendingWhileStopped, "SigPnd:\t0000000000000000\nShdPnd:\t0000000000000000\n");
      EXPECT_TRUE(WaitFor([&] { return session.serverAnswers(); }, 30)) << session.serverOutput();
    }
  }
}

// A connection that owns org.freedesktop.Notifications and answers as a
// server does, with no accessibility tree and no request that clears it.
class AnsweringOwner {
 public:
  explicit AnsweringOwner(const DesktopSession& session) : bus_(session) {
    if (!bus_.get() ||
        sd_bus_add_object_vtable(bus_.get(), nullptr, "/org/freedesktop/Notifications",
                                 "org.freedesktop.Notifications", kVtable, this) < 0 ||
        sd_bus_request_name(bus_.get(), "org.freedesktop.Notifications", 0) < 0)
      return;
    owns_ = true;
    bus_.serve();
  }
  bool owns() const { return owns_; }

 private:
  static int information(sd_bus_message* m, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(m, "ssss", "Acme Notices", "Acme", "1.0", "1.2");
  }
  static int notify(sd_bus_message* m, void* self, sd_bus_error*) {
    return sd_bus_reply_method_return(m, "u", ++static_cast<AnsweringOwner*>(self)->last_);
  }
  static int close(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }
  static constexpr sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("GetServerInformation", "", "ssss", information, 0),
      SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", notify, 0),
      SD_BUS_METHOD("CloseNotification", "u", "", close, 0),
      SD_BUS_VTABLE_END,
  };

  bool owns_ = false;
  uint32_t last_ = 0;
  ServedBus bus_;  // last: its thread ends before the rest goes
};

struct PresentCase {
  const char* name;
  const char* copyOf;  // a real server run under the name "acme-notifyd"; null: the answering owner
  const char* outcome;
  const char* diagnostics;  // the line that names it
  const char* route;        // what --self-check says of its route
};

const PresentCase kPresentCases[] = {
    {"no-tree-no-request", nullptr, "failed|0|0", "notification server cannot be cleared server=", "route=none"},
    // Xfce's bubbles, whose tree has no close control, from a program the
    // backend does not know: counted from its tree.
    {"tree-without-close-control", kXfce.path, "failed|0|5", "desktop server=acme-notifyd", "route=tree"},
};

TEST(DesktopServerPresence, APresentServerThatCannotBeClearedEndsTheRunFailed) {
  for (const PresentCase& c : kPresentCases) {
    SCOPED_TRACE(c.name);
    ScratchEnv scratch;
    DesktopSession session(scratch);
    ASSERT_EQ(session.error(), "");
    std::unique_ptr<AnsweringOwner> owner;
    const std::string copy = scratch.path("acme-notifyd");
    if (c.copyOf) {
      std::filesystem::copy_file(c.copyOf, copy);
      std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
      ASSERT_TRUE(session.startServer({"acme-notifyd", copy.c_str()})) << session.error();
    } else {
      owner = std::make_unique<AnsweringOwner>(session);
      ASSERT_TRUE(owner->owns());
    }
    ASSERT_TRUE(session.startMonitor()) << session.error();
    ASSERT_TRUE(session.postFive()) << session.error();
    ASSERT_TRUE(WaitFor([&] { return session.posted() == 5; }, 30)) << "posted=" << session.posted();
    if (c.copyOf) {
      ASSERT_TRUE(WaitFor([&] { return session.bubbles() == 5; }, 30)) << session.bubbles();
    }

    const std::string check = session.hollowmere({"--self-check"}).out;
    EXPECT_NE(check.find(c.route), std::string::npos) << check;
    ProcessResult run = session.hollowmere({"--dismiss-now"});
    EXPECT_EQ(run.out, std::string(c.outcome) + "\n") << run.err << Diagnostics(scratch);
    EXPECT_NE(Diagnostics(scratch).find(c.diagnostics), std::string::npos) << Diagnostics(scratch);
    // Nothing was closed, and no button of a notification answered its sender.
    EXPECT_EQ(session.closedSignals(), 0);
    EXPECT_EQ(session.actionSignals(), 0);
    EXPECT_EQ(session.senderAnswers(), "");
    if (c.copyOf) {
      EXPECT_EQ(session.bubbles(), 5);
      EXPECT_TRUE(session.serverAnswers()) << session.serverOutput();
    }
  }
}

}  // namespace
}  // namespace hmtest
