/*
 * Checks the registry of running applications, which keeps one JSON record per application in a
 * directory below a scratch root. Tests register applications through the API or write records by
 * hand, then read them back through the list, the lookups by bundle and pid, signals and the
 * launch watch. A record counts only while a process with both its pid and its start time exists,
 * since a pid alone may have passed to another process. Each test has its own scratch environment,
 * created before anything else touches the registry.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/NotificationCenterApplication.h"
#include "platform/RunLoop.h"
#include "platform/RunningApplications.h"
#include "platform/hmsim/SimRoot.h"
#include "tests/support/TestSupport.h"

namespace {

// A record as another process would leave it: pid and start time as given.
void writeRecord(const std::string& name, pid_t pid, const char* bundle, uint64_t startTime) {
  // The stream is a temporary, so the file is closed and complete when the statement ends. Texts
  // are written without JSON escaping and must not contain quotes or backslashes.
  std::ofstream(HMSimPath("apps/" + name))
      << "{\"pid\":" << pid << ",\"bundleIdentifier\":\"" << bundle
      << "\",\"localizedName\":\"X\",\"startTime\":" << startTime << "}\n";
}

TEST(Registry, ListsLiveApplicationsInRegistrationOrder) {
  hmtest::ScratchEnv env;
  auto first =
      HMRegisterRunningApplication(std::string("com.apple.notificationcenterui"), "Notification Center");
  hmtest::ChildProcess sleeper({"/bin/sleep", "30"});
  // A record holds the start time of its process, so the child's must be readable before it is
  // registered.
  ASSERT_TRUE(hmtest::WaitFor([&] { return HMProcessStartTime(sleeper.pid()).has_value(); }, 5));
  auto second =
      HMRegisterRunningApplication(std::string("com.apple.notificationcenterui"), "Second", sleeper.pid());
  auto other = HMRegisterRunningApplication(std::nullopt, "No Bundle");
  ASSERT_TRUE(first && second && other);

  auto all = HMRunningApplications();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].localizedName(), "Notification Center");
  EXPECT_EQ(all[1].processIdentifier(), sleeper.pid());
  EXPECT_FALSE(all[2].bundleIdentifier().has_value());

  auto nc = HMNotificationCenterApplication();
  ASSERT_TRUE(nc);
  // Two live processes carry this bundle identifier; the one registered first is taken, here the
  // test itself.
  EXPECT_EQ(nc->processIdentifier(), getpid());
  EXPECT_EQ(HMRunningApplicationsWithBundleIdentifier("com.apple.notificationcenterui").size(), 2u);
  EXPECT_EQ(HMRunningApplicationWithProcessIdentifier(sleeper.pid())->localizedName(), "Second");
}

TEST(Registry, ARecordWhosePidWasReusedIsNotTaken) {
  hmtest::ScratchEnv env;
  // Opening a file for writing does not create its directory, so a record written by hand needs it
  // made first.
  ASSERT_TRUE(HMMakeSimDirectory("apps"));
  // Our own pid, but another start time: the registered process is gone and
  // this process merely reuses its pid.
  writeRecord("00000000000000000001-1.app", getpid(), "com.apple.notificationcenterui",
              *HMProcessStartTime(getpid()) + 1);
  EXPECT_FALSE(HMNotificationCenterApplication().has_value());
  EXPECT_TRUE(HMRunningApplications().empty());
}

// Records are files anyone of the user may write: a malformed one is
// skipped, never thrown over, and the good ones are still listed.
TEST(Registry, MalformedRecordsAreSkipped) {
  hmtest::ScratchEnv env;
  ASSERT_TRUE(HMMakeSimDirectory("apps"));
  // In turn: a pid given as text, other fields of the wrong type, a pid too large for 32 bits, a
  // negative pid, which kill() would take for a process group, an array where an object belongs,
  // and no JSON at all.
  const std::string kBad[] = {
      R"({"pid":"1234"})",
      R"({"pid":1234,"startTime":"soon","bundleIdentifier":7,"localizedName":[1]})",
      R"({"pid":99999999999})",
      R"({"pid":-5})",
      R"([1,2,3])",
      "not json at all",
  };
  int index = 0;
  for (const std::string& record : kBad) {
    std::ofstream(HMSimPath("apps/0000000000000000000" + std::to_string(index++) + "-1.app")) << record;
  }
  // A pipe among the records must be passed over without a blocking open, which would wait for a
  // writer and hang the listing.
  ASSERT_EQ(mkfifo(HMSimPath("apps/00000000000000000008-1.app").c_str(), 0600), 0);
  auto good = HMRegisterRunningApplication(std::string("org.example.Good"), "Good");
  ASSERT_TRUE(good);
  std::vector<HMRunningApplication> all = HMRunningApplications();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].localizedName(), "Good");
  // A mode that looks for Notification Center runs through them as well.
  hmtest::ProcessResult run = hmtest::RunProcess({hmtest::PlainExecutable(), "--dismiss-now"}, 30);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "accessDenied|0|0\n");
}

TEST(Registry, TerminatedOnceTheProcessHasExited) {
  hmtest::ScratchEnv env;
  // Held by pointer so that the process can be ended in the middle of the test while its
  // registration stays.
  auto sleeper = std::make_unique<hmtest::ChildProcess>(std::vector<std::string>{"/bin/sleep", "30"});
  ASSERT_TRUE(hmtest::WaitFor([&] { return HMProcessStartTime(sleeper->pid()).has_value(); }, 5));
  auto registration = HMRegisterRunningApplication(std::string("org.example.sleep"), "Sleep", sleeper->pid());
  auto app = HMRunningApplicationWithProcessIdentifier(sleeper->pid());
  ASSERT_TRUE(app);
  EXPECT_FALSE(app->isTerminated());
  sleeper.reset();  // killed and reaped
  // The same object answered false a moment ago, so the state is looked up at each call and not
  // kept from the lookup.
  EXPECT_TRUE(app->isTerminated());
  // The registration is still held here; the lookup refuses the record because its process is
  // gone.
  EXPECT_FALSE(HMRunningApplicationWithProcessIdentifier(app->processIdentifier()).has_value());
}

std::atomic<int> gUsr1{0};

TEST(Registry, SignalsReachOnlyTheRegisteredProcess) {
  hmtest::ScratchEnv env;
  signal(SIGUSR1, [](int) { gUsr1.fetch_add(1); });
  // The pid is the test's own but the start time is one off. Were the signal sent all the same,
  // the handler would count it and the total below could reach 2.
  HMRunningApplication stale(getpid(), std::string("x"), "X", *HMProcessStartTime(getpid()) + 1);
  HMSignalApplication(stale, SIGUSR1);
  HMRunningApplication live(getpid(), std::string("x"), "X", *HMProcessStartTime(getpid()));
  HMSignalApplication(live, SIGUSR1);
  ASSERT_TRUE(hmtest::WaitFor([] { return gUsr1.load() >= 1; }, 2));
  EXPECT_EQ(gUsr1.load(), 1);
  // The handler is shared by the whole process, so it is put back for the tests that follow.
  signal(SIGUSR1, SIG_DFL);
}

TEST(Registry, LaunchWatchSeesNewRegistrations) {
  hmtest::ScratchEnv env;
  CFRunLoopRef loop = CFRunLoopGetCurrent();
  std::vector<std::string> seen;
  HMApplicationLaunchWatch watch([&](const HMRunningApplication& app) {
    seen.push_back(app.bundleIdentifier().value_or("?"));
    // Stopping the loop at the first launch ends the test at once; the 5 seconds below are only
    // the limit for a launch that is never seen.
    CFRunLoopStop(loop);
  });
  ASSERT_NE(watch.source(), nullptr);
  CFRunLoopAddSource(loop, watch.source(), kCFRunLoopDefaultMode);
  // Registered once the loop runs, so the watch is already listening.
  std::unique_ptr<HMApplicationRegistration> registration;
  HMRunLoopPerform(loop, [&] {
    registration = HMRegisterRunningApplication(std::string("com.apple.notificationcenterui"), "NC");
  });
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 5);
  // The source is taken off the loop while the watch that owns its callback still exists.
  CFRunLoopRemoveSource(loop, watch.source(), kCFRunLoopDefaultMode);
  EXPECT_EQ(seen, std::vector<std::string>{"com.apple.notificationcenterui"});
}

}  // namespace
