/*
 * Checks the log writer mainly through child processes of the log tool, so that time zone, locale
 * and temporary directory can be set per run and appends really compete. A few tests call
 * HMAppendLineToPath directly. Results are read from the files left in the scratch directory. The
 * rules covered are a fixed line prefix, appends that are neither lost nor torn, write failures
 * that do not reach the caller, and a status log that refuses links, FIFOs and files of other
 * users.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "logs/Log.h"
#include "logs/StatePaths.h"
#include "platform/RunningApplications.h"
#include "tests/support/TestSupport.h"

namespace {

using hmtest::ReadFile;
using hmtest::RunProcess;
using hmtest::SplitLines;

// Group 1 is the message after the timestamp. The dot matches no line feed, so this fits
// single-line messages only.
const std::regex kLinePattern(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d{4} (.*)$)");

TEST(Log, LineFormatAndZoneOffset) {
  hmtest::ScratchEnv env;
  struct Case {
    const char* tz;
    const char* offset;
  };
  // In POSIX TZ strings the sign is reversed, as the offset is what gets added to local time to
  // reach UTC: "XST-02" lies two hours east and prints +0200, "YST+05" prints -0500.
  const Case cases[] = {{"UTC0", "+0000"}, {"XST-02", "+0200"}, {"YST+05", "-0500"}, {"ZST-05:30", "+0530"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    // The German locale is there to show that the timestamp format does not depend on the locale.
    auto r = RunProcess({HM_LOG_TOOL, "timestamp"}, 10, "", {{"TZ", c.tz}, {"LC_ALL", "de_DE.UTF-8"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(std::regex_match(r.out, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d{4}\n)")))
        << r.out;
    // The date takes 10 characters, the time with milliseconds 12, and a space follows each, so
    // the five-character offset starts at 24.
    EXPECT_EQ(r.out.substr(24, 5), c.offset);
  }
}

TEST(Log, FirstLineCreatesDirectoryAndFileWithExactlyOneLine) {
  hmtest::ScratchEnv env;
  // A plain executable has no bundle: "personal" paths.
  auto r = RunProcess({HM_LOG_TOOL, "line", "diag", "scan root=window-0 visited=3 candidates=1"});
  ASSERT_EQ(r.exitCode, 0);
  std::string path = env.home() + "/.local/state/hollowmere/hollowmere_detailed_diagnostics.log";
  auto lines = SplitLines(ReadFile(path));
  ASSERT_EQ(lines.size(), 1u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, kLinePattern)) << lines[0];
  EXPECT_EQ(m[1], "scan root=window-0 visited=3 candidates=1");
}

TEST(Log, MessageWithLineFeedsIsWrittenWhole) {
  hmtest::ScratchEnv env;
  auto r = RunProcess({HM_LOG_TOOL, "line", "status", "first\nsecond\nthird"});
  ASSERT_EQ(r.exitCode, 0);
  std::string content = ReadFile(env.path("tmp/hollowmere-status.log"));
  // Only the first line carries a timestamp; the line feeds inside the message are kept and one is
  // added at the end.
  EXPECT_TRUE(std::regex_match(content, std::regex(R"(\d{4}-[^\n]* first\nsecond\nthird\n)"))) << content;
}

TEST(Log, TwoProcessesAppendingAtOnceLoseAndTearNothing) {
  hmtest::ScratchEnv env;
  hmtest::ChildProcess a({HM_LOG_TOOL, "append", "status", "1000", "alpha"});
  hmtest::ChildProcess b({HM_LOG_TOOL, "append", "status", "1000", "beta"});
  ASSERT_EQ(a.wait(60), 0);
  ASSERT_EQ(b.wait(60), 0);
  auto lines = SplitLines(ReadFile(env.path("tmp/hollowmere-status.log")));
  // 2000 lines, together with the 2000 distinct messages looked up below, mean that each message
  // was written exactly once.
  ASSERT_EQ(lines.size(), 2000u);
  std::set<std::string> messages;
  for (const auto& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, kLinePattern)) << line;
    messages.insert(m[1]);
  }
  for (int i = 0; i < 1000; ++i) {
    EXPECT_TRUE(messages.count("alpha " + std::to_string(i))) << i;
    EXPECT_TRUE(messages.count("beta " + std::to_string(i))) << i;
  }
}

TEST(Log, ThreadsAppendingAtOnceLoseNothing) {
  hmtest::ScratchEnv env;
  std::string path = env.path("threads.log");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The index t is captured by value because the loop changes it while earlier threads are still
    // running; path may be a reference since all threads are joined before it goes away.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) HMAppendLineToPath(path, HMFormat("t%d %d", t, i));
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(SplitLines(ReadFile(path)).size(), 1600u);
}

TEST(Log, UnwritablePathsReturnNormally) {
  hmtest::ScratchEnv env;
  hmtest::WriteFile(env.path("file"), "x");
  // The parent is a regular file: neither directory nor log can be made.
  HMAppendLineToPath(env.path("file/sub/status.log"), "lost");
  HMAppendLineToPath("", "lost");
  EXPECT_EQ(ReadFile(env.path("file")), "x");
  // A status log that cannot be written leaves the caller running.
  auto r = RunProcess({HM_LOG_TOOL, "line", "status", "lost"}, 10, "", {{"HM_TMPDIR", env.path("file")}});
  EXPECT_EQ(r.exitCode, 0);
}

TEST(Log, FixedNameStatusLogNeverFollowsALinkOrWritesAnotherUsersFile) {
  hmtest::ScratchEnv env;
  std::string log = env.path("tmp/hollowmere-status.log");
  std::string target = env.path("victim");
  hmtest::WriteFile(target, "precious\n");
  ASSERT_EQ(symlink(target.c_str(), log.c_str()), 0);
  RunProcess({HM_LOG_TOOL, "line", "status", "through the link"});
  EXPECT_EQ(ReadFile(target), "precious\n");
  struct stat info {};
  ASSERT_EQ(lstat(log.c_str(), &info), 0);
  // The link is still in place and its target unchanged: the line is dropped, the link is not
  // replaced by a new file.
  EXPECT_TRUE(S_ISLNK(info.st_mode));

  // A FIFO at the path must not block the writer.
  unlink(log.c_str());
  // Nobody reads this FIFO, so a plain open for writing would block; the ten-second limit turns
  // such a hang into timedOut.
  ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
  auto r = RunProcess({HM_LOG_TOOL, "line", "status", "into a fifo"}, 10);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  unlink(log.c_str());

  // Placed after the link and FIFO parts so that they also run without root.
  if (geteuid() != 0) GTEST_SKIP() << "owner check needs root to make a file of another user";
  hmtest::WriteFile(log, "theirs\n");
  // Root may write to any file whatever its permissions, so only a check of the owner can keep
  // this content unchanged.
  ASSERT_EQ(chown(log.c_str(), 65534, 65534), 0);
  RunProcess({HM_LOG_TOOL, "line", "status", "into their file"});
  EXPECT_EQ(ReadFile(log), "theirs\n");
}

TEST(Log, EnsureStateDirectoryIsOwnerOnly) {
  hmtest::ScratchEnv env;
  ASSERT_EQ(RunProcess({HM_LOG_TOOL, "ensure-state"}).exitCode, 0);
  struct stat info {};
  ASSERT_EQ(stat((env.home() + "/.local/state/hollowmere").c_str(), &info), 0);
  // The mask removes the file type bits and leaves the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(Log, LaunchContextNamesARegisteredParent) {
  hmtest::ScratchEnv env;
  auto plain = RunProcess({HM_LOG_TOOL, "summary"});
  EXPECT_TRUE(std::regex_match(plain.out, std::regex(R"(pid=\d+ ppid=\d+ parentBundle=none parentName=none\n)")))
      << plain.out;
  // The tool is a direct child of this test, so its parent pid is ours. The trailing space keeps
  // pid 12 from matching 123.
  EXPECT_NE(plain.out.find("ppid=" + std::to_string(getpid()) + " "), std::string::npos);

  // Registered without a pid, so the entry stands for this process, which is the parent the next
  // child looks up. The handle is held until that child has finished.
  auto registration = HMRegisterRunningApplication(std::string("org.example.Parent"), "Parent App");
  ASSERT_TRUE(registration);
  auto child = RunProcess({HM_LOG_TOOL, "summary"});
  EXPECT_NE(child.out.find("parentBundle=org.example.Parent parentName=Parent App"), std::string::npos)
      << child.out;
}

}  // namespace
