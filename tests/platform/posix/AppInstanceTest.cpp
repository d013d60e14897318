// One copy per bundle: the lock, the hand-over and the take-over of what a
// crashed copy left behind.
#include "platform/AppInstance.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/RunLoop.h"
#include "tests/support/TestSupport.h"

namespace {

class AppInstanceTest : public ::testing::Test {
 protected:
  std::string dir() const { return env.dir(); }
  // Hands over from another thread while the main loop serves the socket.
  bool handOverServed(HMAppInstance& first, int& handOvers) {
    first.setOnHandOver([&handOvers] {
      ++handOvers;
      CFRunLoopStop(CFRunLoopGetMain());
    });
    std::atomic<bool> answered{false};
    std::thread later([&] { answered = HMHandOverToRunningInstance(dir(), "org.example.App"); });
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 30);
    later.join();
    return answered;
  }
  hmtest::ScratchEnv env;
};

TEST_F(AppInstanceTest, SecondCopyIsRefusedAndHandsOverToTheFirst) {
  std::string error = "unset";
  std::unique_ptr<HMAppInstance> first = HMAppInstance::Claim(dir(), "org.example.App", &error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(error, "");
  struct stat st {};
  ASSERT_EQ(stat(HMAppInstanceSocketPath(dir(), "org.example.App").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Held: no second copy of the same bundle, and no error to report.
  EXPECT_FALSE(HMAppInstance::Claim(dir(), "org.example.App", &error));
  EXPECT_EQ(error, "");
  // Another bundle is another copy.
  EXPECT_TRUE(HMAppInstance::Claim(dir(), "org.example.Other"));

  int handOvers = 0;
  EXPECT_TRUE(handOverServed(*first, handOvers));
  EXPECT_EQ(handOvers, 1);

  // Gone: the next copy is the first again.
  first.reset();
  EXPECT_TRUE(HMAppInstance::Claim(dir(), "org.example.App"));
}

TEST_F(AppInstanceTest, ACrashedCopyIsTakenOver) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Killed holding the lock: the socket file stays behind.
    std::unique_ptr<HMAppInstance> crashed = HMAppInstance::Claim(dir(), "org.example.App");
    raise(crashed ? SIGKILL : SIGTERM);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child could not claim";
  ASSERT_TRUE(hmtest::FileExists(HMAppInstanceSocketPath(dir(), "org.example.App")));
  // Nobody answers on the stale socket.
  EXPECT_FALSE(HMHandOverToRunningInstance(dir(), "org.example.App", std::chrono::milliseconds(200)));

  std::unique_ptr<HMAppInstance> next = HMAppInstance::Claim(dir(), "org.example.App");
  ASSERT_TRUE(next);
  int handOvers = 0;
  EXPECT_TRUE(handOverServed(*next, handOvers));
  EXPECT_EQ(handOvers, 1);
}

// Local clients that connect and then send nothing (or half a request)
// hold up neither the loop nor a later copy, and each is dropped once its
// short deadline passes.
TEST_F(AppInstanceTest, SilentClientsDoNotHoldUpAHandOver) {
  std::unique_ptr<HMAppInstance> first = HMAppInstance::Claim(dir(), "org.example.App");
  ASSERT_TRUE(first);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = HMAppInstanceSocketPath(dir(), "org.example.App");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  std::vector<int> silent;
  for (int i = 0; i < 20; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    if (i % 2) {
      ASSERT_EQ(::send(fd, "sh", 2, MSG_NOSIGNAL), 2);
    }
    silent.push_back(fd);
  }
  int handOvers = 0;
  EXPECT_TRUE(handOverServed(*first, handOvers));
  EXPECT_EQ(handOvers, 1);
  // Each silent client sees its connection closed, without an answer.
  EXPECT_TRUE(hmtest::WaitFor(
      [&] {
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05);
        for (int fd : silent) {
          char byte = 0;
          if (::recv(fd, &byte, 1, MSG_DONTWAIT) != 0) return false;
        }
        return true;
      },
      30));
  for (int fd : silent) ::close(fd);
  EXPECT_EQ(handOvers, 1);
}

TEST_F(AppInstanceTest, FailuresAreReportedNotMistakenForAnotherCopy) {
  struct Case {
    const char* name;
    std::string directory;
    std::string name_;
  };
  const Case kCases[] = {
      {"missing directory", env.path("missing"), "org.example.App"},
      {"socket path too long", env.dir(), std::string(120, 'x')},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(HMAppInstance::Claim(c.directory, c.name_, &error));
    EXPECT_NE(error, "");
    EXPECT_FALSE(HMHandOverToRunningInstance(c.directory, c.name_, std::chrono::milliseconds(100)));
  }
}

}  // namespace
