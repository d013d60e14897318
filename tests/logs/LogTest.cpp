/*
 * Checks that log lines keep their shape, stay whole under concurrent writers, and go only into
 * files and directories the program may use. Much of it runs the log tool as a child process,
 * because time zone, umask, file-size limit and parent process belong to a process and are best
 * varied outside the test's own. Each test makes a ScratchEnv before it starts a tool or asks for
 * a path, then reads the resulting files back. Lines are matched against one shared pattern whose
 * only capture group is the message.
 */
#include <gtest/gtest.h>

#include <iostream>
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

// The prefix has a fixed width: 23 characters of date and time, a space, 5 of offset and a space,
// so the message starts at index 30. Group 1 is what the tests compare.
const std::regex kLinePattern(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d{4} (.*)$)");

TEST(Log, LineFormatAndZoneOffset) {
  hmtest::ScratchEnv env;
  struct Case {
    const char* tz;
    const char* offset;
  };
  // POSIX TZ strings count hours west of UTC, so the signs are reversed: "XST-02" lies two hours
  // east and prints +0200.
  const Case cases[] = {{"UTC0", "+0000"}, {"XST-02", "+0200"}, {"YST+05", "-0500"}, {"ZST-05:30", "+0530"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    // The German locale writes decimals with a comma, so a timestamp that followed the locale
    // would miss the point the pattern wants before the milliseconds.
    auto r = RunProcess({HM_LOG_TOOL, "timestamp"}, 10, "", {{"TZ", c.tz}, {"LC_ALL", "de_DE.UTF-8"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(std::regex_match(r.out, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d{4}\n)")))
        << r.out;
    // The offset follows the 23 characters of date and time and one space, hence index 24.
    EXPECT_EQ(r.out.substr(24, 5), c.offset);
  }
}

TEST(Log, FirstLineCreatesDirectoryAndFileWithExactlyOneLine) {
  hmtest::ScratchEnv env;
  // A plain executable has no bundle: "personal" paths.
  auto r = RunProcess({HM_LOG_TOOL, "line", "diag", "scan root=window-0 visited=3 candidates=1"});
  ASSERT_EQ(r.exitCode, 0);
  std::string path = env.diagnosticsLog();
  auto lines = SplitLines(ReadFile(path));
  ASSERT_EQ(lines.size(), 1u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, kLinePattern)) << lines[0];
  EXPECT_EQ(m[1], "scan root=window-0 visited=3 candidates=1");
}

// Outside text (a feed's version, a notification's body, an action name)
// cannot start a line of its own or hide behind a control character.
TEST(Log, OutsideTextStaysInsideOneLine) {
  struct Case {
    const char* name;
    std::string message;
    std::string logged;
  };
  // The NUL row passes its length, 6 + 1 + 5 = 12, since a plain literal would end at the NUL. In
  // the invalid UTF-8 row, \xC3 opens a two-byte sequence that "(" cannot finish, so only \xC3 is
  // escaped and "(" stays. A backslash is doubled so that a typed "\n" cannot be mistaken for an
  // escaped newline.
  const Case kCases[] = {
      {"forged feed version", "version=9\nupdate download url=x", "version=9\\nupdate download url=x"},
      {"CR and tab", "a\rb\tc", "a\\rb\\tc"},
      {"NUL does not cut the text", std::string("before\0after", 12), "before\\x00after"},
      {"escape sequence", "\x1b[2Jgone", "\\x1B[2Jgone"},
      {"C1 next line and Unicode line separator", "a\u0085b\u2028c", "a\\u0085b\\u2028c"},
      {"bytes that are not UTF-8", "bad\xff\xc3(", "bad\\xFF\\xC3("},
      // They draw nothing and make the rest of the line read backwards.
      {"right-to-left override", "invoice\u202Efdp.exe", "invoice\\u202Efdp.exe"},
      {"bidirectional marks, embeddings and isolates",
       "\u061C\u200E\u200F\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069",
       "\\u061C\\u200E\\u200F\\u202A\\u202B\\u202C\\u202D\\u2066\\u2067\\u2068\\u2069"},
      {"right-to-left text is kept", "שלום مرحبا", "שלום مرحبا"},
      {"a backslash reads apart from an escape", "C:\\n", "C:\\\\n"},
      {"plain Unicode text is kept", "Grüße 日本 ✓", "Grüße 日本 ✓"},
  };
  hmtest::ScratchEnv env;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The case's index in the array names its file, so each case starts with an empty log and the
    // count of one line holds.
    std::string path = env.path(std::string("one-line-") + std::to_string(&c - kCases) + ".log");
    HMAppendLineToPath(path, c.message);
    auto lines = SplitLines(ReadFile(path));
    ASSERT_EQ(lines.size(), 1u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, kLinePattern)) << lines[0];
    EXPECT_EQ(m[1], c.logged);
  }
}

TEST(Log, TwoProcessesAppendingAtOnceLoseAndTearNothing) {
  hmtest::ScratchEnv env;
  // Both children are created before either is waited for, so that their appends can overlap.
  hmtest::ChildProcess a({HM_LOG_TOOL, "append", "status", "1000", "alpha"});
  hmtest::ChildProcess b({HM_LOG_TOOL, "append", "status", "1000", "beta"});
  ASSERT_EQ(a.wait(60), 0);
  ASSERT_EQ(b.wait(60), 0);
  auto lines = SplitLines(ReadFile(env.statusLog()));
  ASSERT_EQ(lines.size(), 2000u);
  // The set drops repeats. With exactly 2000 lines and all 2000 different messages found below,
  // nothing can be missing, doubled or merged.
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
    // t is captured by value because the loop goes on changing it while the threads run. The path
    // may be a reference, since the threads are joined before it goes out of scope.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) HMAppendLineToPath(path, HMFormat("t%d %d", t, i));
    });
  }
  for (auto& t : threads) t.join();
  // 8 threads of 200 lines each make 1600.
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

TEST(Log, FixedNameStatusLogNeverFollowsALinkOrWritesAHardLinkedOrAnotherUsersFile) {
  hmtest::ScratchEnv env;
  std::string log = env.statusLog();
  std::string target = env.path("victim");
  hmtest::WriteFile(target, "precious\n");
  ASSERT_EQ(symlink(target.c_str(), log.c_str()), 0);
  RunProcess({HM_LOG_TOOL, "line", "status", "through the link"});
  EXPECT_EQ(ReadFile(target), "precious\n");
  struct stat info {};
  // lstat looks at the link itself: it must still be a link, not have been replaced by a regular
  // log file.
  ASSERT_EQ(lstat(log.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));

  // A FIFO at the path must not block the writer.
  unlink(log.c_str());
  ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
  // Opening a FIFO for writing normally waits for a reader, and there is none here. The 10 second
  // limit turns such a hang into timedOut.
  auto r = RunProcess({HM_LOG_TOOL, "line", "status", "into a fifo"}, 10);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  unlink(log.c_str());

  // A hard link to a file elsewhere: writing would change that file too.
  hmtest::WriteFile(env.path("linked"), "kept\n");
  // Both names now lead to the same inode, so any append through the log path would show up in
  // "linked".
  ASSERT_EQ(link(env.path("linked").c_str(), log.c_str()), 0);
  RunProcess({HM_LOG_TOOL, "line", "status", "through a hard link"});
  EXPECT_EQ(ReadFile(env.path("linked")), "kept\n");
  unlink(log.c_str());

  // GTEST_SKIP leaves the test function, so this part has to stay last; the link and FIFO checks
  // have already run by then.
  if (geteuid() != 0) GTEST_SKIP() << "owner check needs root to make a file of another user";
  hmtest::WriteFile(log, "theirs\n");
  // Permission bits do not hold root back, so an unchanged file here means that the writer itself
  // declined on seeing the owner.
  ASSERT_EQ(chown(log.c_str(), 65534, 65534), 0);
  RunProcess({HM_LOG_TOOL, "line", "status", "into their file"});
  EXPECT_EQ(ReadFile(log), "theirs\n");
}

// Gives the permission bits, with setuid, setgid and sticky, of the path itself and not of a
// link's target. A path that cannot be examined gives 0, which fails a comparison with 0700 or
// 0600.
mode_t modeOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Everything the program makes holds notification texts: private even when
// the user's umask would give everyone access.
TEST(Log, StateDirectoryAndLogsArePrivateAfterARunUnderUmask000) {
  struct Case {
    const char* name;
    std::string executable;
    std::string stateDirectory;  // relative to the scratch directory
  };
  const Case kCases[] = {
      {"personal", hmtest::PlainExecutable(), "home/.local/state/hollowmere"},
      {"product", hmtest::ProductExecutable(), "home/.local/share/org.hollowmere.Hollowmere"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    hmtest::ScratchEnv env;
    // No daemon: the dismiss is refused, and that is logged to diagnostics.
    auto run = RunProcess({"/bin/sh", "-c", "umask 000; exec \"$0\" --daemon-dismiss", c.executable});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.out, "accessDenied|0|0\n");
    const std::string state = env.path(c.stateDirectory);
    EXPECT_EQ(modeOf(state), 0700u);
    EXPECT_EQ(modeOf(state + "/hollowmere_detailed_diagnostics.log"), 0600u);
    // sh takes the argument after the script as $0, and exec keeps the umask, so the tool runs
    // with 000 in force. A file created with 0666 would stay 0666, which leaves the 0600 to come
    // from the program. The tool is outside a bundle in both cases and so writes the personal
    // status log.
    auto line = RunProcess({"/bin/sh", "-c", "umask 000; exec \"$0\" line status hello", HM_LOG_TOOL});
    ASSERT_EQ(line.exitCode, 0);
    EXPECT_EQ(modeOf(env.statusLog()), 0600u);
  }
}

// A state directory found looser is tightened; one that is a link or not
// the user's own is refused, and nothing is written into it.
TEST(Log, StateDirectoryIsTightenedOrRefused) {
  enum class Setup { missing, loose, symlink, otherOwner };
  struct Case {
    const char* name;
    Setup setup;
    bool accepted;
    const char* reason;
  };
  // Accepted rows have an empty reason. Searching for an empty string always succeeds at 0, so the
  // check of stderr below only bites for the refused rows.
  const Case kCases[] = {
      {"missing: made owner-only", Setup::missing, true, ""},
      {"found at 0777: tightened", Setup::loose, true, ""},
      {"a symbolic link: refused", Setup::symlink, false, "is a symbolic link"},
      {"another user's: refused", Setup::otherOwner, false, "belongs to uid 65534"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Uses continue instead of GTEST_SKIP, which would end the whole test and drop any rows after
    // this one.
    if (c.setup == Setup::otherOwner && geteuid() != 0) {
      std::cout << "skipped without root: " << c.name << "\n";
      continue;
    }
    hmtest::ScratchEnv env;
    const std::string state = env.home() + "/.local/state/hollowmere";
    const std::string elsewhere = env.path("elsewhere");
    // Makes only the parent and the link's target. The state directory itself is left out so that
    // the "missing" case has something to create.
    ASSERT_EQ(RunProcess({"/bin/mkdir", "-p", env.home() + "/.local/state", elsewhere}).exitCode, 0);
    if (c.setup == Setup::loose || c.setup == Setup::otherOwner) {
      ASSERT_EQ(mkdir(state.c_str(), 0777), 0);
      // mkdir's mode is reduced by the umask, for example from 0777 to 0755 under 022, so chmod
      // sets the loose mode for certain.
      ASSERT_EQ(chmod(state.c_str(), 0777), 0);
      if (c.setup == Setup::otherOwner) {
        ASSERT_EQ(chown(state.c_str(), 65534, 65534), 0);
      }
    } else if (c.setup == Setup::symlink) {
      ASSERT_EQ(symlink(elsewhere.c_str(), state.c_str()), 0);
    }
    auto ensure = RunProcess({HM_LOG_TOOL, "ensure-state"});
    EXPECT_EQ(ensure.exitCode, c.accepted ? 0 : 1);
    EXPECT_NE(ensure.err.find(c.reason), std::string::npos) << ensure.err;
    auto line = RunProcess({HM_LOG_TOOL, "line", "diag", "private"});
    // Logging is best effort: the tool exits with 0 even when the directory was refused and the
    // line was dropped.
    EXPECT_EQ(line.exitCode, 0);
    const std::string log = state + "/hollowmere_detailed_diagnostics.log";
    if (c.accepted) {
      EXPECT_EQ(modeOf(state), 0700u);
      EXPECT_EQ(SplitLines(ReadFile(log)).size(), 1u);
    } else {
      EXPECT_NE(line.err.find(std::string("not logging: the state directory ") + state + " " + c.reason),
                std::string::npos)
          << line.err;
      // For the link case, a line written through it would land in this directory, so the target
      // is checked as well as the log path.
      EXPECT_FALSE(hmtest::FileExists(elsewhere + "/hollowmere_detailed_diagnostics.log"));
      EXPECT_FALSE(hmtest::FileExists(log));
      // The daemon will not serve from it either.
      auto daemon = RunProcess({hmtest::PlainExecutable(), "--daemon"}, 20);
      EXPECT_EQ(daemon.exitCode, 1);
      EXPECT_NE(daemon.err.find(c.reason), std::string::npos) << daemon.err;
    }
  }
}

// A write cut short (here by a file-size limit, as a full disk would) leaves
// a torn line; the next line still starts on a line of its own.
TEST(Log, TornWriteNeverGluesTheNextLineOn) {
  hmtest::ScratchEnv env;
  const std::string log = env.statusLog();
  ASSERT_EQ(RunProcess({HM_LOG_TOOL, "line", "status", "first"}).exitCode, 0);
  // The tool caps its own file size at the current size plus 20. That falls inside the
  // 30-character prefix, so the fragment ends around the seconds and has no newline. The limit
  // ends with that process, and the next run writes freely.
  ASSERT_EQ(RunProcess({HM_LOG_TOOL, "torn", "20", "a line the disk cuts short"}).exitCode, 0);
  std::string content = ReadFile(log);
  ASSERT_NE(content.back(), '\n') << content;  // the write was really cut
  ASSERT_EQ(RunProcess({HM_LOG_TOOL, "line", "status", "next"}).exitCode, 0);
  auto lines = SplitLines(ReadFile(log));
  // The three lines are the first one, the fragment and the next one. Only lines[0] and lines[2]
  // are matched, as the fragment lacks a full prefix.
  ASSERT_EQ(lines.size(), 3u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[2], m, kLinePattern)) << lines[2];
  EXPECT_EQ(m[1], "next");
  ASSERT_TRUE(std::regex_match(lines[0], m, kLinePattern)) << lines[0];
  EXPECT_EQ(m[1], "first");
}

TEST(Log, LaunchContextNamesARegisteredParent) {
  hmtest::ScratchEnv env;
  // Has to run before the registration below, while this test process is still unknown as an
  // application and the parent prints as none.
  auto plain = RunProcess({HM_LOG_TOOL, "summary"});
  EXPECT_TRUE(
      std::regex_match(plain.out, std::regex(R"(pid=\d+ ppid=\d+ parentBundle=none parentName=none\n)")))
      << plain.out;
  // The space after the number stops a match on a longer pid, such as 123 when 12 is meant.
  EXPECT_NE(plain.out.find("ppid=" + std::to_string(getpid()) + " "), std::string::npos);

  auto registration = HMRegisterRunningApplication(std::string("org.example.Parent"), "Parent App");
  ASSERT_TRUE(registration);
  auto child = RunProcess({HM_LOG_TOOL, "summary"});
  EXPECT_NE(child.out.find("parentBundle=org.example.Parent parentName=Parent App"), std::string::npos)
      << child.out;
}

}  // namespace
