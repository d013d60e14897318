// Where a dismiss runs, across real processes with the simulated Notification
// Center: an untrusted copy of the program hands it to a trusted daemon, a
// trusted copy does it itself without touching the socket, and with neither
// the outcome is accessDenied.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "daemon/SocketClient.h"
#include "tests/daemon/DaemonTestSupport.h"
#include "tests/support/HmSim.h"
#include "tests/support/TestSupport.h"

namespace {

using hmdaemontest::DaemonProcess;
using hmdaemontest::DiagnosticsLinesWith;
using hmdaemontest::FakeDaemon;
using hmdaemontest::SocketPath;

// One entry with count 3 loads three notifications, hence the 3 in "success|3|0".
constexpr char kThreeMails[] = R"({"notifications": [
  {"app": "Mail", "bundle": "com.apple.mail", "title": "Lunch", "body": "See you at noon", "count": 3}
]})";

// The fixture keeps two copies of one executable and grants trust to the path of only one, so the
// tests differ by which copy they run and what listens on the socket.
class DaemonRouting : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(sim_.start(), 0) << sim_.lastError();
    trustedCopy_ = env_.path("trusted/hollowmere");
    untrustedCopy_ = env_.path("untrusted/hollowmere");
    hmtest::CopyExecutable(hmtest::PlainExecutable(), trustedCopy_);
    hmtest::CopyExecutable(hmtest::PlainExecutable(), untrustedCopy_);
    ASSERT_TRUE(sim_.trustGrant(trustedCopy_)) << sim_.lastError();
  }

  // Waits for the count to rise by 3 instead of reaching 3, because earlier cases may leave some.
  // In the table test the untrusted daemon's case leaves 3, so the last case goes from 3 to 6.
  void loadThreeMails() {
    const int64_t before = remaining();
    ASSERT_TRUE(sim_.load(kThreeMails)) << sim_.lastError();
    ASSERT_TRUE(hmtest::WaitFor([&] { return remaining() == before + 3; }, 10));
  }

  int64_t remaining() { return sim_.state()["notifications"]["remaining"].get<int64_t>(); }

  hmtest::ProcessResult run(const std::string& executable, const std::string& option) {
    return hmtest::RunProcess({executable, option}, 120);
  }

  // Declared before sim_, so it is built first and destroyed last.
  hmtest::ScratchEnv env_;
  hmtest::HmSim sim_;
  std::string trustedCopy_;
  std::string untrustedCopy_;
};

TEST_F(DaemonRouting, UntrustedCopyRoutesByTheDaemonItFinds) {
  enum class Daemon { none, trusted, untrusted };
  struct Case {
    const char* name;
    Daemon daemon;
    std::string outcome;
    bool dismisses;
    // Ends at "pid=" so that the process number, which changes, stays out of the match.
    std::string logLine;
    std::string selfCheck;
    int selfCheckExit;
  };
  const Case kCases[] = {
      {"trusted daemon dismisses", Daemon::trusted, "success|3|0\n", true,
       "dismiss using trusted daemon status=success dismissed=3 remaining=0 pid=",
       "reachable=true status=nothing\n", 0},
      {"untrusted daemon answers accessDenied", Daemon::untrusted, "accessDenied|0|0\n", false,
       "dismiss using trusted daemon status=accessDenied dismissed=0 remaining=0 pid=",
       "reachable=false status=accessDenied\n", 1},
      {"no daemon", Daemon::none, "accessDenied|0|0\n", false,
       "dismiss failed because neither process nor daemon is trusted pid=",
       "reachable=false status=unreachable\n", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    loadThreeMails();
    // Scoped to one iteration: the last case expects an unreachable daemon, so none from an
    // earlier case may still serve.
    std::unique_ptr<DaemonProcess> daemon;
    if (c.daemon != Daemon::none) {
      daemon = std::make_unique<DaemonProcess>(c.daemon == Daemon::trusted ? trustedCopy_ : untrustedCopy_);
      ASSERT_TRUE(daemon->serving()) << daemon->process().err();
    }
    const int64_t remainingBefore = remaining();
    // The log is kept across cases, so lines are counted before and after. Exactly one more also
    // means that the self-check, which runs in between, writes no such line.
    const size_t linesBefore = DiagnosticsLinesWith(c.logLine).size();

    hmtest::ProcessResult check = run(untrustedCopy_, "--daemon-self-check");
    EXPECT_EQ(check.out, c.selfCheck);
    EXPECT_EQ(check.exitCode, c.selfCheckExit) << check.err;

    hmtest::ProcessResult dismiss = run(untrustedCopy_, "--daemon-dismiss");
    EXPECT_EQ(dismiss.out, c.outcome);
    EXPECT_EQ(dismiss.exitCode, 0) << dismiss.err;
    EXPECT_EQ(DiagnosticsLinesWith(c.logLine).size(), linesBefore + 1);
    EXPECT_TRUE(DiagnosticsLinesWith("dismiss using in-process").empty());
    EXPECT_EQ(remaining(), c.dismisses ? 0 : remainingBefore);
    if (daemon) {
      EXPECT_TRUE(daemon->process().running());
    }
  }
}

TEST_F(DaemonRouting, TrustedCopyDismissesInProcessWithoutTheSocket) {
  // A listener on the socket path shows any connection the copy would make.
  loadThreeMails();
  // The scripted answer differs from the true result, so an outcome taken from this listener would
  // show as "failed|9|9" in the output as well as in the connection count.
  FakeDaemon spy(SocketPath(), "failed|9|9\n");
  ASSERT_TRUE(spy.listening());
  hmtest::ProcessResult dismiss = run(trustedCopy_, "--daemon-dismiss");
  EXPECT_EQ(dismiss.out, "success|3|0\n");
  EXPECT_EQ(dismiss.exitCode, 0) << dismiss.err;
  EXPECT_EQ(remaining(), 0);
  EXPECT_EQ(DiagnosticsLinesWith("dismiss using in-process trusted path pid=").size(), 1u);
  EXPECT_TRUE(DiagnosticsLinesWith("dismiss using trusted daemon").empty());
  EXPECT_EQ(spy.connections(), 0);
}

// One connection at a time: a self-check that arrives during a dismiss run
// is answered only after the run's answer.
TEST_F(DaemonRouting, RequestsWaitForTheDismissInProgress) {
  // Starts the simulator again with slow actions, so that the dismiss of two notifications is
  // still under way when the second request arrives.
  ASSERT_NE(sim_.start(R"({"latency": {"action": 1.0}, "notifications": [
    {"app": "Mail", "bundle": "com.apple.mail", "title": "Slow", "count": 2}]})"),
            0)
      << sim_.lastError();
  DaemonProcess daemon(trustedCopy_);
  ASSERT_TRUE(daemon.serving()) << daemon.process().err();
  // The flag is atomic because it is read while the thread runs; the answer string is read only
  // after join().
  std::atomic<bool> dismissAnswered{false};
  std::string dismissAnswer;
  std::thread dismiss([&] {
    dismissAnswer = hmdaemontest::RawExchange(SocketPath(), "dismiss\n", true, 60).value_or("");
    dismissAnswered = true;
  });
  // The first performed action shows that the daemon has begun the run, so the self-check sent
  // next cannot be served ahead of it.
  ASSERT_TRUE(hmtest::WaitFor([&] { return sim_.state()["calls"]["performAction"].get<int64_t>() > 0; }, 30));
  // Sampled before the self-check goes out: had the run already ended, the two answers would say
  // nothing about waiting.
  const bool runStillGoing = !dismissAnswered;
  std::string pingAnswer = hmdaemontest::RawExchange(SocketPath(), "self-check\n", true, 60).value_or("");
  // The run verifies its removals before it answers, so a self-check served
  // after it finds both notifications already gone. (Which client thread
  // wakes first after the two answers is the scheduler's choice.)
  const auto journalAtPing = sim_.state()["journal"]["dismissed"].get<int64_t>();
  dismiss.join();
  ASSERT_TRUE(runStillGoing) << "the run ended before the self-check was sent";
  EXPECT_EQ(dismissAnswer, "success|2|0\n");
  EXPECT_EQ(pingAnswer, "nothing|0|0\n");
  EXPECT_EQ(journalAtPing, 2);
}

TEST_F(DaemonRouting, TrustedProcessNeverAsksTheDaemon) {
  loadThreeMails();
  FakeDaemon spy(SocketPath(), "accessDenied|0|0\n");
  ASSERT_TRUE(spy.listening());
  ASSERT_TRUE(sim_.trustGrant(std::filesystem::read_symlink("/proc/self/exe").string())) << sim_.lastError();
  EXPECT_EQ(HMDismissNotificationsPreferTrustedDaemon(), (HMDismissResult{HMDismissStatusSuccess, 3, 0}));
  EXPECT_EQ(spy.connections(), 0);
}

}  // namespace
