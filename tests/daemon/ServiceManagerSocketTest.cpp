// The daemon started by socket activation: it serves the listening socket
// passed as descriptor 3, leaves the socket file to the service manager, and
// refuses a passed socket it cannot serve instead of binding one of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "daemon/SocketAddress.h"
#include "logs/StatePaths.h"
#include "tests/daemon/DaemonTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using hmdaemontest::DiagnosticsLinesWith;
using hmdaemontest::RawExchange;
using hmdaemontest::SocketPath;

ino_t inodeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A Unix stream socket bound to path, listening when asked.
HMSocketHandle boundSocket(const std::string& path, bool listening) {
  HMSocketHandle socket = HMMakeLocalSocket();
  std::optional<HMSocketAddress> address = HMSocketAddressForPath(path);
  if (!socket || !address || ::bind(socket.get(), address->get(), address->length()) != 0) return {};
  if (listening && ::listen(socket.get(), 8) != 0) return {};
  return socket;
}

// The daemon as systemd starts it: the socket as descriptor 3, LISTEN_FDS,
// and LISTEN_PID naming the daemon's process (or another one).
class ActivatedDaemon {
 public:
  ActivatedDaemon(int socket, const std::string& fds, bool ownPid, const std::string& errPath) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    ::setpgid(0, 0);
    int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(devnull, 1);
    ::dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    if (socket == 3) {
      ::fcntl(3, F_SETFD, 0);
    } else {
      ::dup2(socket, 3);
    }
    ::setenv("LISTEN_FDS", fds.c_str(), 1);
    ::setenv("LISTEN_PID", std::to_string(ownPid ? ::getpid() : ::getppid()).c_str(), 1);
    const std::string exe = hmtest::PlainExecutable();
    ::execl(exe.c_str(), exe.c_str(), "--daemon", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ~ActivatedDaemon() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ActivatedDaemon(const ActivatedDaemon&) = delete;
  ActivatedDaemon& operator=(const ActivatedDaemon&) = delete;

  // The exit code, or -1 when it has not exited in time or died by a signal.
  int wait(double seconds) {
    hmtest::WaitFor([&] { return reaped_ || (reaped_ = ::waitpid(pid_, &status_, WNOHANG) == pid_); },
                    seconds);
    return reaped_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

TEST(ActivatedDaemon, ServesThePassedSocketAndLeavesItsFileInPlace) {
  hmtest::ScratchEnv env;
  ASSERT_TRUE(HMEnsureStateDirectory());
  HMSocketHandle listener = boundSocket(SocketPath(), true);
  ASSERT_TRUE(listener);
  const ino_t inode = inodeOf(SocketPath());
  ActivatedDaemon daemon(listener.get(), "1", true, env.path("daemon.err"));

  EXPECT_EQ(RawExchange(SocketPath(), "ping\n").value_or("<none>"), "accessDenied|0|0\n");
  EXPECT_EQ(inodeOf(SocketPath()), inode) << "the daemon replaced the passed socket";
  EXPECT_EQ(DiagnosticsLinesWith("trusted daemon starting trusted=false").size(), 1u);
  EXPECT_EQ(RawExchange(SocketPath(), "quit-daemon\n").value_or("<none>"), "success|0|0\n");
  EXPECT_EQ(daemon.wait(10), 0) << hmtest::ReadFile(env.path("daemon.err"));
  // The service manager still listens there and starts the next daemon.
  EXPECT_EQ(inodeOf(SocketPath()), inode);
  hmdaemontest::RawConnection next(SocketPath());
  EXPECT_TRUE(next.connected());
}

TEST(ActivatedDaemon, RefusesAPassedSocketItCannotServe) {
  struct Case {
    const char* name;
    std::string fds;
    bool elsewhere;  // bound to another path than the clients use
    bool listening;
    std::string message;
  };
  const Case kCases[] = {
      {"two sockets", "2", false, true, "passed 2 sockets"},
      {"a count that is no number", "one", false, true, "unreadable count"},
      {"bound to another path", "1", true, true, "but clients connect to "},
      {"bound but not listening", "1", false, false, "not a listening Unix stream socket"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    hmtest::ScratchEnv env;
    ASSERT_TRUE(HMEnsureStateDirectory());
    const std::string where = c.elsewhere ? env.path("other.sock") : SocketPath();
    HMSocketHandle socket = boundSocket(where, c.listening);
    ASSERT_TRUE(socket);
    ActivatedDaemon daemon(socket.get(), c.fds, true, env.path("daemon.err"));
    EXPECT_EQ(daemon.wait(10), 1);
    EXPECT_NE(hmtest::ReadFile(env.path("daemon.err")).find(c.message), std::string::npos)
        << hmtest::ReadFile(env.path("daemon.err"));
    // No socket of its own in place of the one it was given.
    if (c.elsewhere)
      EXPECT_FALSE(hmtest::FileExists(SocketPath()));
    else
      EXPECT_EQ(inodeOf(SocketPath()), inodeOf(where));
  }
}

TEST(ActivatedDaemon, VariablesMeantForAnotherProcessAreIgnored) {
  hmtest::ScratchEnv env;
  ASSERT_TRUE(HMEnsureStateDirectory());
  HMSocketHandle foreign = boundSocket(env.path("other.sock"), true);
  ASSERT_TRUE(foreign);
  ActivatedDaemon daemon(foreign.get(), "1", false, env.path("daemon.err"));
  // Today's start: its own socket at the path, removed again at quit.
  ASSERT_TRUE(hmtest::WaitFor([] { return RawExchange(SocketPath(), "ping\n").has_value(); }, 15))
      << hmtest::ReadFile(env.path("daemon.err"));
  EXPECT_EQ(RawExchange(SocketPath(), "quit-daemon\n").value_or("<none>"), "success|0|0\n");
  EXPECT_EQ(daemon.wait(10), 0);
  EXPECT_FALSE(hmtest::FileExists(SocketPath()));
}

}  // namespace
