// The daemon as a real process: the wire protocol over raw sockets, its
// survival of every kind of client, the socket file, take-over, the request
// time limit, the peer check and a socket path that does not fit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <thread>

#include "daemon/SocketAddress.h"
#include "daemon/TrustedDaemon.h"
#include "logs/StatePaths.h"
#include "platform/NotificationCenterStrings.h"
#include "tests/daemon/DaemonTestSupport.h"
#include "tests/support/HmSim.h"
#include "tests/support/TestSupport.h"

namespace {

using hmdaemontest::DaemonProcess;
using hmdaemontest::DiagnosticsLinesWith;
using hmdaemontest::FakeDaemon;
using hmdaemontest::RawConnection;
using hmdaemontest::RawExchange;
using hmdaemontest::SocketPath;

const char kFailed[] = "failed|0|0\n";
const char kDenied[] = "accessDenied|0|0\n";
const char kNothing[] = "nothing|0|0\n";

// The daemon's read limit in the tests that wait it out (a test hook): long
// enough that another client is served well inside it on a loaded machine.
constexpr int kTestReadLimitMs = 1500;

hmtest::EnvOverrides shortReadLimit() {
  return {{"HM_REQUEST_READ_LIMIT_MS", std::to_string(kTestReadLimitMs)}};
}

// Nothing has arrived on the connection yet, not even its end.
bool nothingToRead(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) == 0;
}

std::string answerTo(const std::string& request) {
  return RawExchange(SocketPath(), request).value_or("<no connection>");
}

mode_t modeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// The daemon's two line functions on a socket pair.
TEST(ClientLine, ReadStopsAtTheLineTheStreamOrTheTimeLimit) {
  struct Case {
    const char* name;
    std::string sent;
    bool close;  // otherwise the sender stays silent after the bytes
    std::string line;
  };
  const Case kCases[] = {
      {"line feed", "ping\nmore", false, "ping"},
      {"end of stream", "ping", true, "ping"},
      {"time limit: what arrived is the request", "pin", false, "pin"},
      {"time limit with nothing sent", "", false, ""},
      {"cut past the length limit", std::string(3000, 'z'), false, std::string(1025, 'z')},
      {"invalid UTF-8", "\xc3(\n", false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(::write(pair[1], c.sent.data(), c.sent.size()), static_cast<ssize_t>(c.sent.size()));
    if (c.close) ::close(pair[1]);
    EXPECT_EQ(HMReadClientLine(pair[0], std::chrono::milliseconds(200)), c.line);
    ::close(pair[0]);
    if (!c.close) ::close(pair[1]);
  }
}

TEST(ClientLine, WriteSendsOneLineOrNothing) {
  struct Case {
    const char* name;
    std::string text;
    std::string received;
  };
  const Case kCases[] = {
      {"answer", "success|3|0", "success|3|0\n"},
      {"empty text", "", "\n"},
      {"not UTF-8", "success|3|0\xff", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    HMWriteClientLine(pair[0], c.text);
    ::close(pair[0]);
    char buffer[64];
    ssize_t n = ::read(pair[1], buffer, sizeof(buffer));
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(std::max<ssize_t>(n, 0))), c.received);
    ::close(pair[1]);
  }
  // A peer that is gone does not end the writer.
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ::close(pair[1]);
  HMWriteClientLine(pair[0], "failed|0|0");
  ::close(pair[0]);
}

// The command-line roles run for days (the daemon) or start for one job:
// the toolkit lives in the application part, which only the tray opens.
TEST(TrustedDaemon, MapsNoToolkitLibrary) {
  hmtest::ScratchEnv env;
  DaemonProcess daemon(hmtest::PlainExecutable());
  ASSERT_TRUE(daemon.serving()) << daemon.process().err();
  const std::string maps = hmtest::ReadFile("/proc/" + std::to_string(daemon.process().pid()) + "/maps");
  ASSERT_NE(maps.find("/entry/hollowmere"), std::string::npos) << "the maps of the daemon itself";
  for (const char* library : {"libQt6", "libX11", "libxcb", "hollowmere-app.so"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library;
  }
}

TEST(TrustedDaemon, ServesTheProtocolAndSurvivesEveryClient) {
  hmtest::ScratchEnv env;
  DaemonProcess daemon(hmtest::PlainExecutable());
  ASSERT_TRUE(daemon.serving()) << daemon.process().err();
  EXPECT_EQ(modeOf(SocketPath()), 0600u);
  EXPECT_EQ(modeOf(HMStateDirectoryPath()), 0700u);
  EXPECT_EQ(DiagnosticsLinesWith("trusted daemon starting trusted=false pid=").size(), 1u);

  struct Case {
    const char* name;
    std::string request;
    bool halfClose;
    std::string answer;
  };
  // This daemon lacks the permission: a dismiss run reports accessDenied, so
  // a served "dismiss" is told apart from an unknown command.
  const Case kCases[] = {
      {"dismiss with blanks and CR", " dismiss\r\n", true, kDenied},
      {"dismiss at end of stream", "dismiss", true, kDenied},
      {"other letter case", "Dismiss\n", true, kFailed},
      {"a word after the command", "dismiss now\n", true, kFailed},
      {"empty line", "\n", true, kFailed},
      {"nothing, then end of stream", "", true, kFailed},
      {"2000 bytes without a line feed", std::string(2000, 'a'), false, kFailed},
      {"a command past 1025 bytes", std::string(1025, ' ') + "ping\n", true, kFailed},
      {"invalid UTF-8", "pi\xffng\n", true, kFailed},
      {"Unicode blanks around", "\u00a0ping\u2029\n", true, kDenied},
      {"only the first line counts", "ping\nquit-daemon\n", true, kDenied},
      {"ping", "ping\n", true, kDenied},
      {"self-check", "self-check\n", true, kDenied},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RawExchange(SocketPath(), c.request, c.halfClose).value_or("<none>"), c.answer);
  }

  // A client that connects and goes away at once does not end the daemon.
  for (int i = 0; i < 3; ++i) RawConnection(SocketPath()).close();
  EXPECT_EQ(answerTo("ping\n"), kDenied);
  EXPECT_TRUE(daemon.process().running());
  // The daemon writes no line of its own per request.
  EXPECT_TRUE(DiagnosticsLinesWith("socket client").empty());
}

TEST(TrustedDaemon, TestsThePermissionAfreshOnEveryRequest) {
  hmtest::ScratchEnv env;
  hmtest::HmSim sim;
  DaemonProcess daemon(hmtest::PlainExecutable());
  ASSERT_TRUE(daemon.serving()) << daemon.process().err();
  struct Step {
    const char* name;
    int trust;  // +1 grant, -1 revoke, 0 leave
    std::string answer;
  };
  const Step kSteps[] = {
      {"before the grant", 0, kDenied},
      {"after the grant", +1, kNothing},
      {"after the revoke", -1, kDenied},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    if (s.trust > 0) {
      ASSERT_TRUE(sim.trustGrant(hmtest::PlainExecutable())) << sim.lastError();
    } else if (s.trust < 0) {
      ASSERT_TRUE(sim.trustRevoke(hmtest::PlainExecutable())) << sim.lastError();
    }
    EXPECT_EQ(answerTo("ping\n"), s.answer);
    EXPECT_EQ(answerTo("self-check\n"), s.answer);
  }
}

// Notification Center's translation table an array that holds itself
// millions of times: the daemon's first dismiss, which reads it, answers
// with the built-in words, in bounded memory, and the daemon serves on.
TEST(TrustedDaemon, FirstDismissAnswersWhateverTheTranslationTableHolds) {
  hmtest::ScratchEnv env;
  hmtest::HmSim sim;
  ASSERT_GT(sim.start(R"({"profile":"sonoma","latency":{"removal":0.01},)"
                      R"("notifications":[{"app":"Mail","title":"Hi","count":3}]})"),
            0)
      << sim.lastError();
  ASSERT_TRUE(sim.trustGrant(hmtest::PlainExecutable())) << sim.lastError();
  const std::filesystem::path table = env.simRoot() + kHMNotificationCenterTable;
  std::filesystem::create_directories(table.parent_path());
  hmtest::WriteFile(table.string(), hmtest::SelfHoldingPropertyList(30 << 20));

  hmtest::ChildProcess daemon(hmtest::WithAddressSpaceCap({hmtest::PlainExecutable(), "--daemon"}, 512));
  ASSERT_TRUE(hmtest::WaitFor([] { return RawExchange(SocketPath(), "ping\n").has_value(); }, 15))
      << daemon.err();
  EXPECT_EQ(answerTo("dismiss\n"), "success|3|0\n");
  EXPECT_TRUE(daemon.running()) << daemon.err();
  EXPECT_EQ(answerTo("ping\n"), kNothing);
  EXPECT_EQ(answerTo("quit-daemon\n"), "success|0|0\n");
  EXPECT_EQ(daemon.wait(10), 0);
  EXPECT_FALSE(hmtest::FileExists(SocketPath()));
}

TEST(TrustedDaemon, QuitAnswersThenRemovesTheSocketAndExits) {
  hmtest::ScratchEnv env;
  DaemonProcess daemon(hmtest::PlainExecutable());
  ASSERT_TRUE(daemon.serving()) << daemon.process().err();
  EXPECT_EQ(answerTo(" quit-daemon\r\n"), "success|0|0\n");
  EXPECT_EQ(daemon.process().wait(10), 0);
  EXPECT_FALSE(hmtest::FileExists(SocketPath()));
  EXPECT_FALSE(RawExchange(SocketPath(), "ping\n").has_value());
}

// A second daemon asks first: a live one keeps its socket, and only one
// that no longer answers (stopped here) is replaced.
TEST(TrustedDaemon, SecondDaemonTakesThePathOnlyFromOneThatNoLongerAnswers) {
  struct Case {
    const char* name;
    bool stopFirst;
  };
  const Case kCases[] = {{"live first daemon", false}, {"stopped first daemon", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    hmtest::ScratchEnv env;
    DaemonProcess first(hmtest::PlainExecutable());
    ASSERT_TRUE(first.serving()) << first.process().err();
    // The second one is granted, so its answers tell the two apart.
    const std::string trustedCopy = env.path("second/hollowmere");
    hmtest::CopyExecutable(hmtest::PlainExecutable(), trustedCopy);
    hmtest::HmSim sim;
    ASSERT_TRUE(sim.trustGrant(trustedCopy)) << sim.lastError();
    if (c.stopFirst) {
      ASSERT_EQ(::kill(first.process().pid(), SIGSTOP), 0);
    }

    if (!c.stopFirst) {
      hmtest::ProcessResult second = hmtest::RunProcess({trustedCopy, "--daemon"}, 20);
      EXPECT_EQ(second.exitCode, 1);
      EXPECT_NE(second.err.find("a daemon already serves " + SocketPath()), std::string::npos) << second.err;
      EXPECT_EQ(answerTo("ping\n"), kDenied);
      EXPECT_TRUE(first.process().running());
      continue;
    }
    DaemonProcess second(trustedCopy);
    ASSERT_TRUE(second.serving()) << second.process().err();
    EXPECT_EQ(answerTo("ping\n"), kNothing);
    EXPECT_EQ(answerTo("quit-daemon\n"), "success|0|0\n");
    EXPECT_EQ(second.process().wait(10), 0);
    ::kill(first.process().pid(), SIGCONT);
    // The first keeps its listening socket but nobody reaches it by path.
    EXPECT_TRUE(first.process().running());
    EXPECT_FALSE(RawExchange(SocketPath(), "ping\n").has_value());
  }
}

// Every waiting connection is read at once: an honest client is answered
// while ten silent ones are still inside their read limit, and each silent
// one gets its own answer when the limit ends.
TEST(TrustedDaemon, TenSilentClientsDoNotDelayAnHonestOneBeyondOneReadLimit) {
  hmtest::ScratchEnv env;
  DaemonProcess daemon(hmtest::PlainExecutable(), shortReadLimit());
  ASSERT_TRUE(daemon.serving()) << daemon.process().err();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<RawConnection>> silent;
  for (int i = 0; i < 10; ++i) {
    silent.push_back(std::make_unique<RawConnection>(SocketPath()));
    ASSERT_TRUE(silent.back()->connected());
  }
  // Half a request from one more: it completes after the honest one.
  RawConnection partial(SocketPath());
  ASSERT_TRUE(partial.send("pi"));

  std::string answer = RawExchange(SocketPath(), "ping\n", true, 20).value_or("<none>");
  EXPECT_EQ(answer, kDenied);
  for (auto& connection : silent) EXPECT_TRUE(nothingToRead(connection->fd()));

  ASSERT_TRUE(partial.send("ng\n"));
  partial.halfClose();
  EXPECT_EQ(partial.readAll(10), kDenied);
  for (auto& connection : silent) EXPECT_EQ(connection->readAll(10), kFailed);
  // Not cut off before their limit, which counts from when they were taken in.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kTestReadLimitMs));
  EXPECT_TRUE(daemon.process().running());
}

// What a read of everything up to end of stream gave, and how it ended.
struct Received {
  std::string bytes;
  int error = 0;  // errno of a failed read, 0 at a clean end of stream
};

Received readToEnd(int fd) {
  Received got;
  while (true) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 10000) <= 0) {
      got.error = ETIMEDOUT;
      return got;
    }
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n == 0) return got;
    if (n < 0) {
      got.error = errno;
      return got;
    }
    got.bytes.append(buffer, static_cast<size_t>(n));
  }
}

// A request past the length limit is answered, and the rest of it is read
// away before the close, so the client sees the answer and a clean end.
TEST(TrustedDaemon, OverlongRequestGetsItsAnswerAndACleanEnd) {
  struct Case {
    const char* name;
    std::string request;
    bool halfClose;
  };
  const Case kCases[] = {
      {"5000 bytes, then end of stream", std::string(5000, 'a'), true},
      {"5000 bytes and a line feed, client stays open", std::string(5000, 'b') + "\n", false},
      {"a line feed, then more lines", "ping\n" + std::string(3000, 'c') + "\n", true},
  };
  hmtest::ScratchEnv env;
  DaemonProcess daemon(hmtest::PlainExecutable());
  ASSERT_TRUE(daemon.serving()) << daemon.process().err();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RawConnection connection(SocketPath());
    ASSERT_TRUE(connection.connected());
    ASSERT_TRUE(connection.send(c.request));
    if (c.halfClose) connection.halfClose();
    Received got = readToEnd(connection.fd());
    EXPECT_EQ(got.error, 0) << std::strerror(got.error);
    EXPECT_EQ(got.bytes, c.request.rfind("ping", 0) == 0 ? kDenied : kFailed);
  }
  EXPECT_TRUE(daemon.process().running());
}

// A client that holds its connection without finishing its line is cut off
// after the read limit, also one that keeps sending a byte now and then (the
// limit counts from when it was taken in, not from its last byte); the next
// client is served meanwhile.
TEST(TrustedDaemon, StalledClientDoesNotHoldTheDaemon) {
  struct Case {
    const char* name;
    bool dribble;  // a byte every quarter of the limit instead of silence
  };
  const Case kCases[] = {{"silent client", false}, {"dribbling client", true}};
  hmtest::ScratchEnv env;
  DaemonProcess daemon(hmtest::PlainExecutable(), shortReadLimit());
  ASSERT_TRUE(daemon.serving()) << daemon.process().err();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    RawConnection stalled(SocketPath());
    ASSERT_TRUE(stalled.connected());
    std::thread dribbler;
    std::atomic<bool> cutOff{false};
    if (c.dribble) {
      // Sends until the daemon answers; it never runs out of bytes first.
      dribbler = std::thread([&] {
        for (int i = 0; i < 40 && !cutOff; ++i) {
          if (!stalled.send("x")) break;
          pollfd entry{stalled.fd(), POLLIN, 0};
          cutOff = ::poll(&entry, 1, kTestReadLimitMs / 4) != 0;
        }
      });
    }
    std::string answer = RawExchange(SocketPath(), "ping\n", true, 20).value_or("<none>");
    EXPECT_EQ(answer, kDenied);
    EXPECT_TRUE(nothingToRead(stalled.fd()));
    // What arrived before the limit was the stalled client's request.
    EXPECT_EQ(stalled.readAll(10), kFailed);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kTestReadLimitMs));
    if (dribbler.joinable()) dribbler.join();
    EXPECT_EQ(cutOff.load(), c.dribble);
  }
}

// Runs in a forked child: connect as uid, send "ping", report what came back
// through the pipe. Only async-signal-safe calls after the fork.
struct PeerReport {
  int connectError = -1;
  int received = 0;
  char answer[64] = {};
};

PeerReport connectAs(uid_t uid, const HMSocketAddress& address) {
  int report[2];
  if (::pipe(report) != 0) return {};
  pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    PeerReport mine;
    if (uid != ::geteuid() && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)) {
      ::_exit(3);
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    mine.connectError = ::connect(fd, address.get(), address.length()) == 0 ? 0 : errno;
    if (mine.connectError == 0) {
      (void)::send(fd, "ping\n", 5, MSG_NOSIGNAL);
      ::shutdown(fd, SHUT_WR);
      pollfd entry{fd, POLLIN, 0};
      while (mine.received < static_cast<int>(sizeof(mine.answer)) - 1 && ::poll(&entry, 1, 8000) > 0) {
        ssize_t n = ::read(fd, mine.answer + mine.received,
                           sizeof(mine.answer) - 1 - static_cast<size_t>(mine.received));
        if (n <= 0) break;
        mine.received += static_cast<int>(n);
      }
    }
    (void)::write(report[1], &mine, sizeof(mine));
    ::_exit(0);
  }
  ::close(report[1]);
  PeerReport got;
  if (::read(report[0], &got, sizeof(got)) != static_cast<ssize_t>(sizeof(got))) got = {};
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return got;
}

TEST(TrustedDaemon, RefusesClientsOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another uid";
  hmtest::ScratchEnv env;
  DaemonProcess daemon(hmtest::PlainExecutable());
  ASSERT_TRUE(daemon.serving()) << daemon.process().err();
  // Open the file permissions for the purpose, so that only the daemon's own
  // check stands between the other user and the answer.
  for (std::string dir = HMStateDirectoryPath(); dir.size() >= env.dir().size();
       dir = dir.substr(0, dir.rfind('/'))) {
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0) << dir;
  }
  ASSERT_EQ(::chmod(SocketPath().c_str(), 0777), 0);
  std::optional<HMSocketAddress> address = HMSocketAddressForPath(SocketPath());
  ASSERT_TRUE(address);

  struct Case {
    const char* name;
    uid_t uid;
    std::string answer;
  };
  const Case kCases[] = {
      {"same user", ::geteuid(), kDenied},
      {"user nobody", 65534, ""},
      {"same user afterwards", ::geteuid(), kDenied},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PeerReport report = connectAs(c.uid, *address);
    EXPECT_EQ(report.connectError, 0) << std::strerror(report.connectError);
    EXPECT_EQ(std::string(report.answer, static_cast<size_t>(report.received)), c.answer);
  }
  EXPECT_TRUE(daemon.process().running());
}

TEST(TrustedDaemon, RefusesToStartWhenTheSocketCannotBeSetUp) {
  enum class Blocker { longPath, fileForDirectory, directoryAtSocket };
  struct Case {
    const char* name;
    Blocker blocker;
    const char* message;
  };
  const Case kCases[] = {
      {"socket path longer than the address holds", Blocker::longPath, "socket path"},
      {"state directory is a file", Blocker::fileForDirectory, "is not a directory"},
      {"a directory at the socket path", Blocker::directoryAtSocket, "Is a directory"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    hmtest::ScratchEnv env;
    std::optional<FakeDaemon> truncatedTarget;
    const bool pathTooLong = c.blocker == Blocker::longPath;
    if (pathTooLong) {
      // The first 107 bytes of the socket path name a listener of their own:
      // a cut path must not reach it, bind it or remove it.
      const std::string tail = "/.local/state/hollowmere/daemon.sock";
      std::string home = env.path("h");
      home += std::string(kHMSocketPathCapacity + 3 - home.size() - tail.size(), 'h');
      ASSERT_EQ(setenv("HOME", home.c_str(), 1), 0);
      ASSERT_EQ(SocketPath().size(), kHMSocketPathCapacity + 3);
      truncatedTarget.emplace(SocketPath().substr(0, kHMSocketPathCapacity), kNothing);
      ASSERT_TRUE(truncatedTarget->listening());
    } else if (c.blocker == Blocker::fileForDirectory) {
      hmtest::WriteFile(HMStateDirectoryPath(), "not a directory");
    } else {
      ASSERT_TRUE(std::filesystem::create_directories(SocketPath()));
    }
    hmtest::ProcessResult run = hmtest::RunProcess({hmtest::PlainExecutable(), "--daemon"}, 20);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(HMStateDirectoryPath()), std::string::npos) << run.err;
    if (pathTooLong) {
      EXPECT_EQ(truncatedTarget->connections(), 0);
      hmtest::ProcessResult check =
          hmtest::RunProcess({hmtest::PlainExecutable(), "--daemon-self-check"}, 20);
      EXPECT_EQ(check.out, "reachable=false status=unreachable\n");
      EXPECT_EQ(check.exitCode, 1);
      EXPECT_EQ(truncatedTarget->connections(), 0);
      EXPECT_EQ(RawExchange(SocketPath().substr(0, kHMSocketPathCapacity), "x\n").value_or(""), kNothing);
    }
    EXPECT_TRUE(DiagnosticsLinesWith("trusted daemon starting").empty());
  }
}

}  // namespace
