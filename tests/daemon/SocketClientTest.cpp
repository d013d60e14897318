// The client end against a scripted stand-in daemon in this process: what an
// exchange sends, how it reads and parses the answer, and the routing of an
// untrusted process.
#include "daemon/SocketClient.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "daemon/SocketAddress.h"
#include "logs/StatePaths.h"
#include "tests/daemon/DaemonTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using hmdaemontest::DaemonProcess;
using hmdaemontest::DiagnosticsLinesWith;
using hmdaemontest::FakeDaemon;
using hmdaemontest::SocketPath;

// Elapsed time in fractional seconds. The steady clock does not jump when the system time is set,
// so the limits checked with it hold.
double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Put into the result before a call that should fail: a failed exchange must leave the caller's
// record as it was. No scripted answer here carries 41 or 42, so any write to the record shows.
const HMDismissResult kUntouched{HMDismissStatusNotificationCenterUnavailable, 41, 42};

TEST(SocketClient, ExchangeReadsTheAnswerToEndOfStream) {
  struct Case {
    const char* name;
    std::string answer;
    bool succeeds;
    HMDismissResult result;
    std::string logged;  // the trimmed response in the log line
  };
  // Blanks and the line ending are trimmed, fields past the third are ignored, and the status word
  // must match in letter case. The log keeps the whole trimmed response, with an inner line feed
  // written as a backslash and an n so that the entry stays one line. An answer that does not
  // parse is still logged.
  const Case kCases[] = {
      {"plain line", "success|3|0\n", true, {HMDismissStatusSuccess, 3, 0}, "success|3|0"},
      {"no line feed", "nothing|0|0", true, {HMDismissStatusNothing, 0, 0}, "nothing|0|0"},
      {"blanks and CRLF", "  failed|2|5 \r\n", true, {HMDismissStatusFailed, 2, 5}, "failed|2|5"},
      {"fourth field",
       "accessDenied|0|0|later\n",
       true,
       {HMDismissStatusAccessDenied, 0, 0},
       "accessDenied|0|0|later"},
      {"negative counts", "success|-1|-2\n", true, {HMDismissStatusSuccess, -1, -2}, "success|-1|-2"},
      {"second line is part of the answer",
       "success|1|0\nnothing|0|0\n",
       true,
       {HMDismissStatusSuccess, 1, 0},
       "success|1|0\\nnothing|0|0"},
      {"other letter case", "Success|1|0\n", false, kUntouched, "Success|1|0"},
      {"two fields", "success|1\n", false, kUntouched, "success|1"},
      {"unknown status", "busy|0|0\n", false, kUntouched, "busy|0|0"},
      {"closed without an answer", "", false, kUntouched, ""},
      {"invalid UTF-8 reads as empty", "success|1|0\xff\n", false, kUntouched, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    hmtest::ScratchEnv env;
    // Built after env because SocketPath() depends on the scratch environment, and therefore
    // destroyed before it.
    FakeDaemon daemon(SocketPath(), c.answer);
    ASSERT_TRUE(daemon.listening());
    HMDismissResult result = kUntouched;
    EXPECT_EQ(HMRunLocalSocketCommand("dismiss", result), c.succeeds);
    EXPECT_EQ(result, c.succeeds ? c.result : kUntouched);
    // One line feed after the command and then end of stream: the half-close.
    ASSERT_EQ(daemon.requests().size(), 1u);
    EXPECT_EQ(daemon.requests()[0], "dismiss\n");
    EXPECT_EQ(DiagnosticsLinesWith("socket client command=dismiss response=").size(), 1u);
    std::string log = hmtest::ReadFile(HMDiagnosticsLogPath());
    // The search text ends in a line feed so that a longer response cannot pass for a shorter one:
    // "success|1" alone would also be found in "success|1|0".
    EXPECT_NE(log.find(" socket client command=dismiss response=" + c.logged + "\n"), std::string::npos)
        << log;
  }
}

// No daemon is started in this environment, so the connection itself fails. A response line in the
// log belongs to an exchange that got through, so none may appear here.
TEST(SocketClient, FailedConnectionWritesNothing) {
  hmtest::ScratchEnv env;
  HMDismissResult result = kUntouched;
  EXPECT_FALSE(HMRunLocalSocketCommand("self-check", result));
  EXPECT_EQ(result, kUntouched);
  EXPECT_TRUE(DiagnosticsLinesWith("socket client").empty());
}

TEST(SocketClient, CommandThatIsNotUTF8IsNotSent) {
  hmtest::ScratchEnv env;
  // The scripted answer is a good one, so a command that did go out would succeed and be noticed
  // below.
  FakeDaemon daemon(SocketPath(), "success|1|0\n");
  HMDismissResult result = kUntouched;
  // The byte 0xff occurs nowhere in valid UTF-8. The hex escape ends at the "m" because that is no
  // hex digit; a letter from a to f there would be taken into the escape.
  EXPECT_FALSE(HMRunLocalSocketCommand("dis\xffmiss", result));
  EXPECT_EQ(result, kUntouched);
  EXPECT_TRUE(DiagnosticsLinesWith("socket client").empty());
}

TEST(SocketClient, LongAnswerIsCutAfterTheChunkPast16384Bytes) {
  hmtest::ScratchEnv env;
  // The answer is 12 + 40000 + 1 = 40013 bytes. Its three meaningful fields come first, so they
  // survive the cut and the exchange still succeeds.
  FakeDaemon daemon(SocketPath(), "success|1|2|" + std::string(40000, 'x') + "\n");
  HMDismissResult result{};
  ASSERT_TRUE(HMRunLocalSocketCommand("dismiss", result));
  EXPECT_EQ(result, (HMDismissResult{HMDismissStatusSuccess, 1, 2}));
  std::vector<std::string> lines = DiagnosticsLinesWith("socket client command=dismiss");
  ASSERT_EQ(lines.size(), 1u);
  // 9 is the length of "response=", so this keeps just the logged answer.
  std::string response = lines[0].substr(lines[0].find("response=") + 9);
  // The limit is tested between chunks, not inside one: reading goes on until the total is past
  // the limit, so the kept text overshoots it by at most one chunk.
  EXPECT_GT(response.size(), kHMResponseLimit);
  EXPECT_LE(response.size(), kHMResponseLimit + kHMResponseChunk);
}

// The thread sleeps in a call that waits for input, not on a lock or the CPU.
bool waitingForInput(pid_t thread) {
  // Linux gives the number of the system call the thread is blocked in as the first field of this
  // file. The directory is named by the kernel's thread id, so a pthread handle would not do.
  const std::string text = hmtest::ReadFile("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long call = -1;
  if (std::sscanf(text.c_str(), "%ld", &call) != 1) return false;  // "running", or gone
#ifdef SYS_poll
  // Some architectures have no poll system call and the C library uses ppoll there, hence the
  // guard.
  if (call == SYS_poll) return true;
#endif
  // recv() has to be looked for as recvfrom, the system call it arrives as on common Linux
  // platforms.
  return call == SYS_ppoll || call == SYS_read || call == SYS_recvfrom;
}

TEST(SocketClient, WaitsUntilTheDaemonCloses) {
  hmtest::ScratchEnv env;
  FakeDaemon daemon(SocketPath(), "success|4|0\n");
  // Set before the client starts; otherwise the daemon could close right after its answer and the
  // exchange would end normally.
  daemon.holdAfterAnswer();
  std::atomic<pid_t> thread{0};
  std::atomic<bool> returned{false};
  // The future of an async launch waits for its thread when destroyed. It is declared after the
  // variables the lambda captures by reference, so they outlive the thread even when an assertion
  // leaves the test early.
  auto exchange = std::async(std::launch::async, [&] {
    thread = ::gettid();
    HMDismissResult result{};
    bool ok = HMRunLocalSocketCommand("dismiss", result);
    returned = true;
    return std::make_pair(ok, result);
  });
  // The client has read the whole answer and then either returned or sat
  // down to read more; with the connection still open it must read on.
  ASSERT_TRUE(
      hmtest::WaitFor([&] { return returned || (daemon.answerTaken() && waitingForInput(thread)); }, 10));
  // The wait above also ends when the client has returned, and this tells the two outcomes apart.
  // A client that stopped at the line feed would have returned by now.
  EXPECT_FALSE(returned);
  // Must precede get(): the client finishes successfully only at the end of stream that the
  // release brings.
  daemon.release();
  auto [ok, result] = exchange.get();
  EXPECT_TRUE(ok);
  EXPECT_EQ(result, (HMDismissResult{HMDismissStatusSuccess, 4, 0}));
}

TEST(SocketClient, SocketPathTooLongFailsWithoutConnecting) {
  hmtest::ScratchEnv env;
  // HOME deep enough that the socket path just misses the address record:
  // its first 107 bytes name a file of their own, where a listener waits.
  const std::string tail = "/.local/state/hollowmere/daemon.sock";
  std::string home = env.path("h");
  // Pads HOME so that the whole path is 3 bytes over the capacity. With a capacity of 107 and a
  // tail of 36 bytes, HOME becomes 110 - 36 = 74 bytes long. The subtraction is unsigned, so the
  // scratch path must be shorter than that.
  home += std::string(kHMSocketPathCapacity + 3 - home.size() - tail.size(), 'h');
  ASSERT_EQ(setenv("HOME", home.c_str(), 1), 0);
  const std::string full = SocketPath();
  // Fails if the tail spelled out above no longer matches the path the program builds; the cut
  // below depends on that length.
  ASSERT_EQ(full.size(), kHMSocketPathCapacity + 3);
  // Dropping the last 3 bytes leaves a name ending in "daemon.s". A client that cut the path
  // silently would connect here and report 9 dismissed.
  FakeDaemon truncatedTarget(full.substr(0, kHMSocketPathCapacity), "success|9|0\n");
  ASSERT_TRUE(truncatedTarget.listening());

  HMDismissResult result = kUntouched;
  EXPECT_FALSE(HMRunLocalSocketCommand("dismiss", result));
  EXPECT_EQ(result, kUntouched);
  EXPECT_EQ(HMDismissNotificationsPreferTrustedDaemon(),
            (HMDismissResult{HMDismissStatusAccessDenied, 0, 0}));
  EXPECT_FALSE(HMLocalDaemonReachable());
  EXPECT_EQ(truncatedTarget.connections(), 0);
}

TEST(SocketAddress, RecordHoldsPathsUpToItsCapacity) {
  struct Case {
    const char* name;
    size_t length;
    bool fits;
  };
  const Case kCases[] = {
      {"short", 20, true},
      {"exactly the capacity", kHMSocketPathCapacity, true},
      {"one byte more", kHMSocketPathCapacity + 1, false},
      {"far longer", 400, false},
  };
  // On Linux sun_path has 108 bytes, and one is kept for the terminating zero.
  EXPECT_EQ(kHMSocketPathCapacity, 107u);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The leading slash counts towards the length: a length of 107 is the slash and 106 letters.
    std::string path = "/" + std::string(c.length - 1, 'p');
    std::optional<HMSocketAddress> address = HMSocketAddressForPath(path);
    ASSERT_EQ(address.has_value(), c.fits);
    if (!address) continue;
    const auto* record = reinterpret_cast<const sockaddr_un*>(address->get());
    EXPECT_EQ(record->sun_family, AF_UNIX);
    // Reads up to the first zero byte, so at exactly the capacity this also checks that the
    // terminator is there.
    EXPECT_EQ(std::string(record->sun_path), path);
    EXPECT_EQ(address->length(), sizeof(sockaddr_un));
  }
}

// This test process holds no permission, so every route goes over the socket.
TEST(SocketClient, UntrustedRoutingTakesTheDaemonAnswerAsItCame) {
  struct Case {
    const char* name;
    bool daemon;
    std::string answer;
    HMDismissResult result;
    const char* logLine;
  };
  // A well-formed answer is passed on with its counts, even a failure. A malformed answer and a
  // missing daemon both become accessDenied with zero counts, the same result as a real
  // accessDenied answer, so only the log line tells these cases apart. The expected lines stop at
  // "pid=" because the number after it varies.
  const Case kCases[] = {
      {"daemon dismissed",
       true,
       "success|5|1\n",
       {HMDismissStatusSuccess, 5, 1},
       "dismiss using trusted daemon status=success dismissed=5 remaining=1 pid="},
      {"daemon lacks the permission",
       true,
       "accessDenied|0|0\n",
       {HMDismissStatusAccessDenied, 0, 0},
       "dismiss using trusted daemon status=accessDenied dismissed=0 remaining=0 pid="},
      {"daemon failed",
       true,
       "failed|2|3\n",
       {HMDismissStatusFailed, 2, 3},
       "dismiss using trusted daemon status=failed dismissed=2 remaining=3 pid="},
      {"malformed answer",
       true,
       "done\n",
       {HMDismissStatusAccessDenied, 0, 0},
       "dismiss failed because neither process nor daemon is trusted pid="},
      {"no daemon",
       false,
       "",
       {HMDismissStatusAccessDenied, 0, 0},
       "dismiss failed because neither process nor daemon is trusted pid="},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    hmtest::ScratchEnv env;
    // FakeDaemon cannot be copied, so it is built in place; it stays empty in the row without a
    // daemon.
    std::optional<FakeDaemon> daemon;
    if (c.daemon) daemon.emplace(SocketPath(), c.answer);
    EXPECT_EQ(HMDismissNotificationsPreferTrustedDaemon(), c.result);
    EXPECT_EQ(DiagnosticsLinesWith(c.logLine).size(), 1u);
    EXPECT_TRUE(DiagnosticsLinesWith("in-process").empty());
    if (daemon) {
      ASSERT_EQ(daemon->requests().size(), 1u);
      EXPECT_EQ(daemon->requests()[0], "dismiss\n");
    }
  }
}

TEST(SocketClient, ReachableMeansAnsweredWithoutAccessDenied) {
  struct Case {
    const char* name;
    bool daemon;
    std::string answer;
    bool reachable;
  };
  // Two things make a daemon unreachable: no answer that parses, or the status accessDenied. A
  // "failed" answer still proves a daemon that holds the permission.
  const Case kCases[] = {
      {"trusted daemon", true, "nothing|0|0\n", true},
      {"any other status counts", true, "failed|0|0\n", true},
      {"daemon lacks the permission", true, "accessDenied|0|0\n", false},
      {"malformed answer", true, "nothing|0\n", false},
      {"no daemon", false, "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    hmtest::ScratchEnv env;
    std::optional<FakeDaemon> daemon;
    if (c.daemon) daemon.emplace(SocketPath(), c.answer);
    EXPECT_EQ(HMLocalDaemonReachable(), c.reachable);
    if (daemon) {
      ASSERT_EQ(daemon->requests().size(), 1u);
      EXPECT_EQ(daemon->requests()[0], "self-check\n");
    }
  }
}

TEST(SocketClient, AnswerLimitsByCommand) {
  EXPECT_EQ(HMAnswerLimitForCommand("dismiss"), kHMDismissAnswerLimit);
  EXPECT_EQ(HMAnswerLimitForCommand("self-check"), kHMSelfCheckLimit);
  EXPECT_EQ(HMAnswerLimitForCommand("ping"), kHMSelfCheckLimit);
  EXPECT_LE(kHMSelfCheckLimit, std::chrono::milliseconds(2000));
}

// A daemon that takes a connection and never finishes its answer, or one
// whose backlog is full, fails the exchange when the limit is up.
TEST(SocketClient, StuckDaemonFailsTheExchangeAtItsLimit) {
  enum class Stuck { neverAnswers, answersButStaysOpen, backlogFull };
  struct Case {
    const char* name;
    Stuck stuck;
  };
  const Case kCases[] = {
      {"accepts and never answers", Stuck::neverAnswers},
      {"answers and never closes", Stuck::answersButStaysOpen},
      {"never accepts, backlog full", Stuck::backlogFull},
  };
  // Passed to the call explicitly, so that the three cases take about a second together and do not
  // depend on the limit set for "dismiss".
  const auto limit = std::chrono::milliseconds(400);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    hmtest::ScratchEnv env;
    std::optional<FakeDaemon> daemon;
    std::vector<int> held;
    int listener = -1;
    if (c.stuck == Stuck::backlogFull) {
      // This listener is set up by hand because nothing may ever accept on it. Binding creates the
      // socket file, so its directory has to exist first.
      std::filesystem::create_directories(HMStateDirectoryPath());
      std::optional<HMSocketAddress> address = HMSocketAddressForPath(SocketPath());
      ASSERT_TRUE(address);
      listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_EQ(::bind(listener, address->get(), address->length()), 0);
      ASSERT_EQ(::listen(listener, 0), 0);
      // Fill the backlog until a non-blocking connect is refused for room.
      while (held.size() < 16) {
        // Non-blocking, because a blocking connect to a full backlog would sleep here. How many
        // connections fit at a backlog of 0 is up to the kernel, so the loop tries until one is
        // refused.
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        int rc = ::connect(fd, address->get(), address->length());
        // Stored before the result is looked at, so the refused socket is closed at the end too.
        held.push_back(fd);
        if (rc != 0) break;
      }
    } else {
      daemon.emplace(SocketPath(), c.stuck == Stuck::neverAnswers ? "" : "success|1|0\n");
      // With an empty answer the hold is what makes the daemon stuck: without it the close would
      // give the client an end of stream at once.
      daemon->holdAfterAnswer();
    }
    HMDismissResult result = kUntouched;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(HMRunLocalSocketCommand("dismiss", result, limit));
    double waited = secondsSince(start);
    EXPECT_EQ(result, kUntouched);
    // The lower bound shows that the exchange waited rather than failed at once, with some slack
    // under the 400 ms; the upper one leaves a second for a loaded machine.
    EXPECT_GE(waited, 0.3);
    EXPECT_LT(waited, 0.4 + 1.0);
    // Nothing is logged even where a complete "success|1|0" line had arrived: without the end of
    // stream it does not count as an answer.
    EXPECT_TRUE(DiagnosticsLinesWith("socket client").empty());
    if (daemon) daemon->release();
    for (int fd : held) ::close(fd);
    if (listener >= 0) ::close(listener);
  }
}

// A stopped daemon holds connections in its backlog and never answers: the
// self-check mode gives up within its limit, and the tray application,
// which asks the daemon at launch, still starts.
TEST(SocketClient, StoppedDaemonLeavesSelfCheckUnreachableWithinItsLimitAndTheTrayStarting) {
  hmtest::ScratchEnv env;
  DaemonProcess daemon(hmtest::PlainExecutable());
  ASSERT_TRUE(daemon.serving()) << daemon.process().err();
  ASSERT_EQ(::kill(daemon.process().pid(), SIGSTOP), 0);

  auto start = std::chrono::steady_clock::now();
  hmtest::ProcessResult check = hmtest::RunProcess({hmtest::PlainExecutable(), "--daemon-self-check"}, 30);
  double waited = secondsSince(start);
  EXPECT_EQ(check.out, "reachable=false status=unreachable\n");
  EXPECT_EQ(check.exitCode, 1) << check.err;
  // The extra 1.5 seconds cover starting and ending the process, which the measured time includes.
  EXPECT_LT(waited, std::chrono::duration<double>(kHMSelfCheckLimit).count() + 1.5);

#if defined(__SANITIZE_THREAD__)
  // Qt is not built with the thread sanitizer: its own code reads as races.
  ::kill(daemon.process().pid(), SIGCONT);
  return;
#endif
  // The offscreen platform lets Qt run without a display.
  hmtest::ChildProcess app({hmtest::PlainExecutable()}, {{"QT_QPA_PLATFORM", "offscreen"}});
  const std::string statusLog = HMStatusLogPath();
  EXPECT_TRUE(hmtest::WaitFor(
      [&] {
        return hmtest::ReadFile(statusLog).find(" refreshStatusItem available=false") != std::string::npos;
      },
      20))
      << app.err();
  EXPECT_NE(hmtest::ReadFile(statusLog).find("daemonReachable=false"), std::string::npos);
  // The log line alone would not show an application that died right after writing it.
  EXPECT_TRUE(app.running());
  app.stop();
  ::kill(daemon.process().pid(), SIGCONT);
}

// Runs in a forked child as uid: listens at path and answers every
// connection with answer. Only system calls after the fork.
pid_t listenAs(uid_t uid, const HMSocketAddress& address, const char* answer, int ready) {
  pid_t child = ::fork();
  if (child != 0) return child;
  // The order matters: once setuid has given up root, changing the groups is no longer permitted.
  // The same number serves as user and group id.
  if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(3);
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (::bind(listener, address.get(), address.length()) != 0 || ::listen(listener, 8) != 0) {
    ::_exit(4);
  }
  (void)::write(ready, "r", 1);
  // Never returns, so the child runs until the caller kills and reaps it.
  while (true) {
    int connection = ::accept(listener, nullptr, nullptr);
    if (connection < 0) continue;
    char byte = 0;
    // Takes the request up to its line feed before answering; the byte-wise read needs no buffer
    // handling in the child.
    while (::read(connection, &byte, 1) == 1 && byte != '\n') {
    }
    (void)::send(connection, answer, std::strlen(answer), MSG_NOSIGNAL);
    ::close(connection);
  }
}

// A state directory left open to everyone lets another user listen at the
// socket path: that listener's answer is never taken.
TEST(SocketClient, OtherUidFakeDaemonAnswerIsIgnored) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another uid";
  hmtest::ScratchEnv env;
  std::filesystem::create_directories(HMStateDirectoryPath());
  // Walks from the state directory up to the scratch directory, making each one passable for other
  // users. From /a/b/c with the scratch directory /a it visits /a/b/c, /a/b and /a, and then the
  // shorter rest ends the loop.
  for (std::string dir = HMStateDirectoryPath(); dir.size() >= env.dir().size();
       dir = dir.substr(0, dir.rfind('/'))) {
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0) << dir;
  }
  // Comes after the loop, which has just set this directory to 0755: the other user needs write
  // permission here to create the socket file.
  ASSERT_EQ(::chmod(HMStateDirectoryPath().c_str(), 0777), 0);
  std::optional<HMSocketAddress> address = HMSocketAddressForPath(SocketPath());
  ASSERT_TRUE(address);
  // The child writes one byte once it is listening, so the client below cannot run too early.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t stranger = listenAs(65534, *address, "success|999|0\n", ready[1]);
  ::close(ready[1]);
  char byte = 0;
  pollfd entry{ready[0], POLLIN, 0};
  ASSERT_EQ(::poll(&entry, 1, 10000), 1);
  // A child that exits before listening closes the last write end. The poll then wakes up as well,
  // but the read gets 0 bytes and the test stops here.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);

  HMDismissResult result = kUntouched;
  EXPECT_FALSE(HMRunLocalSocketCommand("dismiss", result));
  EXPECT_EQ(result, kUntouched);
  EXPECT_EQ(HMDismissNotificationsPreferTrustedDaemon(),
            (HMDismissResult{HMDismissStatusAccessDenied, 0, 0}));
  hmtest::ProcessResult check = hmtest::RunProcess({hmtest::PlainExecutable(), "--daemon-self-check"}, 30);
  EXPECT_EQ(check.out, "reachable=false status=unreachable\n");
  EXPECT_EQ(check.exitCode, 1);
  // The count 999 marks the stranger's answer: it must not even reach the log, while the refusal
  // itself must be recorded.
  EXPECT_TRUE(DiagnosticsLinesWith("success|999").empty());
  EXPECT_FALSE(DiagnosticsLinesWith("socket client refused a daemon of another user").empty());

  ::kill(stranger, SIGKILL);
  ::waitpid(stranger, nullptr, 0);
}

// The mode's line and exit status, from the program against the stand-in.
TEST(SocketClient, SelfCheckModePrintsReachabilityAndStatus) {
  struct Case {
    const char* name;
    bool daemon;
    std::string answer;
    std::string out;
    int exitCode;
  };
  // The exit code follows reachability, not the status word: "failed" exits with 0, accessDenied
  // with 1. An answer that does not parse, here for its capital letter, prints the same line as no
  // daemon at all.
  const Case kCases[] = {
      {"trusted daemon", true, "nothing|0|0\n", "reachable=true status=nothing\n", 0},
      {"failed answer is reachable", true, "failed|0|0\n", "reachable=true status=failed\n", 0},
      {"untrusted daemon", true, "accessDenied|0|0\n", "reachable=false status=accessDenied\n", 1},
      {"malformed answer", true, "Nothing|0|0\n", "reachable=false status=unreachable\n", 1},
      {"no daemon", false, "", "reachable=false status=unreachable\n", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    hmtest::ScratchEnv env;
    std::optional<FakeDaemon> daemon;
    if (c.daemon) daemon.emplace(SocketPath(), c.answer);
    hmtest::ProcessResult run = hmtest::RunProcess({hmtest::PlainExecutable(), "--daemon-self-check"}, 30);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  }
}

}  // namespace
