// `hollowmere --dismiss-now` and `--self-check` from the product bundle
// against every profile of the simulated Notification Center.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>

#include "platform/RunningApplications.h"
#include "tests/engine/EngineSim.h"

namespace {

using enginetest::json;
using enginetest::SimCenter;

// One parsed `status|dismissed|remaining` line. The -1 defaults stay when the output did not
// match, and since no expected count is negative, a malformed line fails the count checks instead
// of passing for zero.
struct Outcome {
  std::string status;
  int64_t dismissed = -1;
  int64_t remaining = -1;
};

// `regex_match` needs the whole text to be that single line with its newline, so extra output
// before or after it leaves the defaults. `success|33|0\n` gives status `success`, 33 dismissed
// and 0 remaining.
Outcome parseOutcome(const std::string& out) {
  std::smatch m;
  Outcome o;
  static const std::regex kLine(R"(^([A-Za-z]+)\|(-?\d+)\|(-?\d+)\n$)");
  if (std::regex_match(out, m, kLine)) o = {m[1], std::stoll(m[2]), std::stoll(m[3])};
  return o;
}

// Searches within the line, since the self-check prints other fields around this one. The space
// after the digits is part of the pattern, so the field must be followed by another. `targets=3
// pid=` gives 3, and a text without the field gives -1, which is distinct from a real zero.
int64_t selfCheckTargets(const std::string& out) {
  std::smatch m;
  static const std::regex kTargets(R"(targets=(\d+) )");
  return std::regex_search(out, m, kTargets) ? std::stoll(m[1]) : -1;
}

// Six kinds that add up to 33 notifications: 25 + 2 + 1 + 3 + 1 + 1. The test below has that total
// and Mail's 25 written into its expectations, so a change to a count here must be carried over
// there.
json mixedNotifications() {
  return json::array({
      {{"app", "Mail"},
       {"bundle", "com.apple.mail"},
       {"title", "Newsletter"},
       {"body", "This week"},
       {"count", 25}},
      {{"app", "Messages"},
       {"bundle", "com.apple.MobileSMS"},
       {"title", "Ana"},
       {"body", "Coming tonight?"},
       {"count", 2}},
      {{"app", "Calendar"}, {"title", "Standup"}, {"body", "In 5 minutes"}, {"alert", true}},
      {{"app", "Slack"}, {"title", "#build"}, {"body", "Pipeline green"}, {"count", 3}, {"stack", true}},
      {{"app", "Reminders"}, {"title", "Water the plants"}, {"body", "Today"}},
      {{"app", "Photos"}, {"title", "Memories"}, {"body", "A year ago, options to view"}},
  });
}

class DismissNowEndToEnd : public ::testing::TestWithParam<const char*> {};

// Takes the simulator's state before and after the product runs, so the product's own figures are
// checked against a separate record. The self-check runs on both sides of the dismissal: first to
// see the targets, then to see none left.
TEST_P(DismissNowEndToEnd, ClearsEveryNotificationAndPressesNothingElse) {
  json scenario = {{"profile", GetParam()},
                   {"overflowLimit", 20},
                   {"restartDelay", 0.3},
                   {"representDelay", 0.1},
                   {"latency", {{"action", 0.002}, {"removal", 0.03}}},
                   {"notifications", mixedNotifications()}};
  SimCenter sim(scenario, false);
  const std::string product = hmtest::ProductExecutable();
  // The permission must be in place before the product starts: an executable without it reports
  // `accessDenied` and dismisses nothing, as the SelfCheck test shows.
  sim.grant(product);
  const json before = sim.state();
  EXPECT_EQ(before["notifications"]["delivered"].get<int64_t>(), 33);
  // The overflow limit of 20 holds per app: Mail's 25 leave 5 hidden, while the other apps stay
  // under it. A limit over all 33 would have hidden 13.
  EXPECT_EQ(before["notifications"]["hidden"].get<int64_t>(), 5);

  auto check = hmtest::RunProcess({product, "--self-check"}, 60);
  ASSERT_EQ(check.exitCode, 0) << check.out << check.err;
  const int64_t firstTargets = selfCheckTargets(check.out);
  // A lower bound, because a control such as a stack's Clear All may be a target of its own beside
  // the notifications presented.
  EXPECT_GE(firstTargets, before["notifications"]["presented"].get<int64_t>());

  auto run = hmtest::RunProcess({product, "--dismiss-now"}, 120);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Outcome outcome = parseOutcome(run.out);
  const json after = sim.state();
  SCOPED_TRACE(run.out + after.dump());
  EXPECT_EQ(outcome.status, "success");
  EXPECT_EQ(outcome.remaining, 0);
  // Notifications, not controls: a stack's Clear All and a per-app button count for nothing of their own.
  EXPECT_EQ(outcome.dismissed, 33);
  EXPECT_EQ(after["notifications"]["remaining"].get<int64_t>(), 0);
  EXPECT_EQ(after["notifications"]["hidden"].get<int64_t>(), 0);
  // All 33 include the 5 that were hidden at the start, so the run must also have cleared what
  // came back after the restart.
  EXPECT_EQ(after["journal"]["dismissed"].get<int64_t>(), 33);
  EXPECT_EQ(after["journal"]["opened"].get<int64_t>(), 0);
  EXPECT_EQ(after["journal"]["decoys"].get<int64_t>(), 0);
  // Mail's 20 presented alerts reach the count that calls for a restart. The 5 that come back
  // afterwards do not, so there is no second one.
  EXPECT_EQ(after["restarts"].get<int64_t>(), 1);

  auto empty = hmtest::RunProcess({product, "--self-check"}, 60);
  // An output without the field would give -1 here, so this also checks that the second self-check
  // printed its line.
  EXPECT_EQ(selfCheckTargets(empty.out), 0);
}

// Each profile name becomes the `profile` of the scenario, and the same counts must hold for all
// four.
INSTANTIATE_TEST_SUITE_P(Profiles, DismissNowEndToEnd,
                         ::testing::Values("catalina", "sonoma", "sequoia", "tahoe"));

// With faults the run may fail, but what it reports is what happened.
TEST(DismissNowWithFaults, OutcomeAgreesWithTheJournalAndTree) {
  struct Case {
    const char* name;
    json faults;
    // Failed reads can make two different notifications look alike for one
    // scan; the count may then miss a dismissal but never invents one.
    bool exactCount;
  };
  const Case kCases[] = {
      {"action errors", {{"seed", 7}, {"actionError", 0.25}}, true},
      {"presses that change nothing", {{"seed", 3}, {"ignoreAction", 0.3}}, true},
      {"both", {{"seed", 11}, {"actionError", 0.15}, {"ignoreAction", 0.15}}, true},
      {"read errors too, seed 4",
       {{"seed", 4}, {"readError", 0.02}, {"actionError", 0.05}, {"ignoreAction", 0.05}},
       false},
      {"read errors too, seed 6",
       {{"seed", 6}, {"readError", 0.02}, {"actionError", 0.05}, {"ignoreAction", 0.05}},
       false},
      // One read in five fails: a visit that could not read its texts must
      // not make a notification pass for a group control.
      {"one read in five fails",
       {{"seed", 9}, {"readError", 0.2}, {"actionError", 0.05}, {"ignoreAction", 0.05}},
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    json notifications = json::array();
    // Thirty distinct titles over six apps make five per app, well under the twenty that would
    // bring a restart into the run.
    for (int i = 0; i < 30; ++i) {
      notifications.push_back({{"app", "App" + std::to_string(i % 6)},
                               {"title", "Note " + std::to_string(i)},
                               {"body", "Body " + std::to_string(i)}});
    }
    SimCenter sim(enginetest::ProfileScenario("tahoe", notifications, {{"faults", c.faults}}), false);
    const std::string product = hmtest::ProductExecutable();
    sim.grant(product);
    auto run = hmtest::RunProcess({product, "--dismiss-now"}, 120);
    const Outcome outcome = parseOutcome(run.out);
    const json after = sim.state();
    SCOPED_TRACE(run.out + after.dump());
    const int64_t journalDismissed = after["journal"]["dismissed"].get<int64_t>();
    const int64_t left = after["notifications"]["remaining"].get<int64_t>();
    // Any other status, or an output that did not parse, ends the whole test here, so the cases
    // after it do not run.
    ASSERT_TRUE(outcome.status == "success" || outcome.status == "failed");
    if (c.exactCount) {
      EXPECT_EQ(outcome.dismissed, journalDismissed);
    } else {
      EXPECT_LE(outcome.dismissed, journalDismissed);
      // Up to two dismissals may be missed: with 28 in the journal, 26, 27 and 28 pass, while 29
      // fails the check above.
      EXPECT_GE(outcome.dismissed, journalDismissed - 2);
    }
    EXPECT_EQ(outcome.remaining, left);
    // Nothing is lost between the two records: a notification was either cleared by a press or is
    // still there.
    EXPECT_EQ(journalDismissed + left, 30);
    // Holds in both directions: a success with something left fails the test, and so does a
    // failure with nothing left.
    EXPECT_EQ(outcome.status == "success", outcome.remaining == 0);
    EXPECT_EQ(after["journal"]["opened"].get<int64_t>(), 0);
    EXPECT_EQ(after["journal"]["decoys"].get<int64_t>(), 0);
  }
}

TEST(DismissNowDrain, StartsAtTwentyAlertsOfOneAppNotNineteen) {
  struct Case {
    const char* name;
    int alerts;
    int64_t restarts;
  };
  // The single Notes alert makes the second case twenty alerts in total, yet it expects no
  // restart. That shows the count is taken per app and not over the whole run.
  const Case kCases[] = {{"twenty", 20, 1}, {"nineteen", 19, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The overflow limit of 30 is above both counts, so no alert is hidden and the restart depends
    // on the number of Mail alerts alone.
    SimCenter sim(
        enginetest::ProfileScenario("sonoma",
                                    json::array({{{"app", "Mail"}, {"title", "Hi"}, {"count", c.alerts}},
                                                 {{"app", "Notes"}, {"title", "Todo"}}}),
                                    {{"overflowLimit", 30}}),
        false);
    sim.grant(hmtest::ProductExecutable());
    auto run = hmtest::RunProcess({hmtest::ProductExecutable(), "--dismiss-now"}, 120);
    EXPECT_EQ(run.out, "success|" + std::to_string(c.alerts + 1) + "|0\n");
    EXPECT_EQ(sim.state()["restarts"].get<int64_t>(), c.restarts);
  }
}

// The second pass runs on the restarted Notification Center and decides what
// is left: alerts that come back and refuse their close fail the run and are
// counted as remaining; one that lets SIGTERM pass is killed, and the drain
// goes on with the instance the system starts next.
TEST(DismissNowDrain, SecondPassOnTheRestartedNotificationCenter) {
  struct Case {
    const char* name;
    std::string profile;
    bool ignoreSigterm;
    json hidden;  // past the limit of twenty: out of the tree until the restart
    std::string outcome;
  };
  const json refusing = {{"app", "Mail"}, {"title", "Stuck"}, {"count", 2}, {"closeResult", -25200}};
  const json closing = {{"app", "Mail"}, {"title", "Later"}, {"count", 5}};
  // The first pass clears the 20 visible alerts. Two that refuse then give `failed|20|2`, while
  // five that close bring the total to 20 + 5 = 25.
  const Case kCases[] = {
      {"sonoma: the re-presented alerts refuse their close", "sonoma", false, refusing, "failed|20|2\n"},
      {"catalina: the re-presented alerts refuse their close", "catalina", false, refusing, "failed|20|2\n"},
      {"Notification Center lets SIGTERM pass", "tahoe", true, closing, "success|25|0\n"},
  };
  const std::string product = hmtest::ProductExecutable();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both entries belong to Mail and share its limit. The twenty come first and fill it, so the
    // alerts in `hidden` are the ones held back until the restart.
    SimCenter sim(enginetest::ProfileScenario(
                      c.profile, json::array({{{"app", "Mail"}, {"title", "Hi"}, {"count", 20}}, c.hidden}),
                      {{"overflowLimit", 20},
                       {"restartDelay", 0.1},
                       {"representDelay", 0.05},
                       {"ignoreSigterm", c.ignoreSigterm}}),
                  false);
    sim.grant(product);
    const json before = sim.state();
    const int64_t hidden = c.hidden["count"].get<int64_t>();
    // Without hidden alerts the second pass would have nothing new to decide, and the case would
    // not test it.
    ASSERT_EQ(before["notifications"]["hidden"].get<int64_t>(), hidden);
    const pid_t oldNc = static_cast<pid_t>(before["ncPid"].get<int64_t>());
    // Read while the old process is still running. A pid can be given to a new process later, so
    // the start time is kept with it to tell the two apart.
    const std::optional<uint64_t> oldStart = HMProcessStartTime(oldNc);
    ASSERT_TRUE(oldStart);

    auto run = hmtest::RunProcess({product, "--dismiss-now"}, 120);
    const json after = sim.state();
    SCOPED_TRACE(run.err + after.dump());
    EXPECT_EQ(run.out, c.outcome);
    const Outcome outcome = parseOutcome(run.out);
    EXPECT_EQ(outcome.remaining, after["notifications"]["remaining"].get<int64_t>());
    EXPECT_EQ(outcome.dismissed, after["journal"]["dismissed"].get<int64_t>());
    EXPECT_EQ(after["notifications"]["hidden"].get<int64_t>(), 0);
    EXPECT_EQ(after["journal"]["opened"].get<int64_t>(), 0);
    EXPECT_EQ(after["journal"]["decoys"].get<int64_t>(), 0);
    // One restart, and the old process is gone: one that lets SIGTERM pass
    // ends only by SIGKILL.
    EXPECT_EQ(after["restarts"].get<int64_t>(), 1);
    EXPECT_NE(after["ncPid"].get<int64_t>(), oldNc);
    // Passes when the pid has no start time any more, and also when the pid now belongs to a
    // process started at another time.
    EXPECT_NE(HMProcessStartTime(oldNc), oldStart);
  }
}

// The 21 alerts are above the count of twenty that leads to a restart after a success, so the
// first case shows that a failed pass holds it back.
TEST(DismissNowDrain, NeverAfterNothingOrFailure) {
  // Twenty-one alerts whose close action fails: the pass fails, no restart.
  json window = {{"id", "w"}, {"role", "AXWindow"}, {"children", json::array()}};
  for (int i = 0; i < 21; ++i) {
    // Each alert is 72 high and placed 80 below the one before, so the frames do not overlap: the
    // first starts at 35, the second at 115.
    window["children"].push_back({{"id", "a" + std::to_string(i)},
                                  {"role", "AXGroup"},
                                  {"subrole", "AXNotificationCenterAlert"},
                                  {"description", "Mail, Note " + std::to_string(i)},
                                  {"frame", {1080, 35 + 80.0 * i, 344, 72}},
                                  {"notification", true},
                                  {"actions", {{"AXClose", -25204}}}});
  }
  struct Case {
    const char* name;
    json windows;
    std::string outcome;
  };
  const Case kCases[] = {
      {"failed pass", json::array({window}), "failed|0|21\n"},
      {"empty center", json::array(), "nothing|0|0\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SimCenter sim(enginetest::WindowsScenario(c.windows), false);
    sim.grant(hmtest::ProductExecutable());
    auto run = hmtest::RunProcess({hmtest::ProductExecutable(), "--dismiss-now"}, 60);
    EXPECT_EQ(run.out, c.outcome);
    EXPECT_EQ(sim.state()["restarts"].get<int64_t>(), 0);
  }
}

TEST(SelfCheck, TrustedAndUntrusted) {
  json scenario = {{"profile", "sonoma"},
                   {"notifications", json::array({{{"app", "Mail"}, {"title", "Hi"}, {"count", 3}}})}};
  SimCenter sim(scenario, false);
  const std::string product = hmtest::ProductExecutable();
  sim.grant(product);
  const int64_t ncPid = sim.state()["ncPid"].get<int64_t>();

  auto trusted = hmtest::RunProcess({product, "--self-check"}, 60);
  EXPECT_EQ(trusted.exitCode, 0);
  // `rfind` with position 0 tests for a prefix. The text stops at `pid=` because the number after
  // it differs from run to run.
  EXPECT_EQ(
      trusted.out.rfind("trusted=true notificationCenterPid=" + std::to_string(ncPid) + " targets=3 pid=", 0),
      0u)
      << trusted.out;

  // The same executable under another path, which was not granted the permission. It still finds
  // the Notification Center's pid but reports no targets and exits with 1.
  const std::string copy = sim.env().path("Copy.app/Contents/MacOS/hollowmere");
  hmtest::CopyExecutable(product, copy);
  auto untrusted = hmtest::RunProcess({copy, "--self-check"}, 60);
  EXPECT_EQ(untrusted.exitCode, 1);
  EXPECT_EQ(untrusted.out.rfind(
                "trusted=false notificationCenterPid=" + std::to_string(ncPid) + " targets=0 pid=", 0),
            0u)
      << untrusted.out;
  auto denied = hmtest::RunProcess({copy, "--dismiss-now"}, 60);
  EXPECT_EQ(denied.out, "accessDenied|0|0\n");
  // The denied run pressed nothing away: the three are still there.
  EXPECT_EQ(sim.state()["notifications"]["remaining"].get<int64_t>(), 3);
}

TEST(DismissNow, NoNotificationCenter) {
  SimCenter sim(enginetest::WindowsScenario(json::array()), false);
  sim.grant(hmtest::ProductExecutable());
  ASSERT_EQ(hmtest::RunHmsim({"stop"}).exitCode, 0);
  auto run = hmtest::RunProcess({hmtest::ProductExecutable(), "--dismiss-now"}, 60);
  EXPECT_EQ(run.out, "notificationCenterUnavailable|0|0\n");
  auto check = hmtest::RunProcess({hmtest::ProductExecutable(), "--self-check"}, 60);
  // The exit code follows the permission and not the presence of Notification Center: a trusted
  // self-check that finds none prints pid 0 and still exits with 0.
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_EQ(check.out.rfind("trusted=true notificationCenterPid=0 targets=0 pid=", 0), 0u) << check.out;
}

// A Notification Center that stops answering (SIGSTOP) ends both modes
// within about one messaging limit, not one per call: the run fails and
// counts no more than went away.
TEST(DismissNowHungNotificationCenter, EndsWithinTheMessagingLimit) {
  using Clock = std::chrono::steady_clock;
  // The same one second as in the environment override below; the two must change together. The
  // waits allow 5 * `kLimit`, which leaves room for startup, while a full limit for each of 40
  // notifications would take 40 s.
  constexpr double kLimit = 1;
  const hmtest::EnvOverrides limit = {{"HM_AX_MESSAGING_TIMEOUT", "1"}};
  struct Case {
    const char* name;
    bool midRun;
  };
  const Case kCases[] = {{"stopped before the run", false}, {"stopped in the middle of a run", true}};
  const std::string product = hmtest::ProductExecutable();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    json notifications = json::array();
    // Forty over eight apps make five per app, too few for a restart, so the pid taken below stays
    // that of the Notification Center in use.
    for (int i = 0; i < 40; ++i) {
      notifications.push_back(
          {{"app", "App" + std::to_string(i % 8)}, {"title", "Note " + std::to_string(i)}});
    }
    SimCenter sim(enginetest::ProfileScenario("tahoe", notifications,
                                              {{"latency", {{"action", 0.05}, {"removal", 0.02}}}}),
                  false);
    sim.grant(product);
    const pid_t nc = static_cast<pid_t>(sim.state()["ncPid"].get<int64_t>());
    // The pid goes to `kill` below, where 0 would signal the test's own process group and -1 every
    // process it may signal.
    ASSERT_GT(nc, 0);
    // Continued whatever happens, so that the system can be stopped.
    struct Resume {
      pid_t pid;
      // Also runs when an `ASSERT` returns early. `resume` is declared after `sim` and is
      // therefore destroyed first, so the process runs again by the time `sim` is torn down. After
      // the explicit SIGCONT further down, this second one changes nothing.
      ~Resume() { kill(pid, SIGCONT); }
    } resume{nc};
    if (!c.midRun) {
      ASSERT_TRUE(hmtest::StopProcess(nc));
      const auto checkStarted = Clock::now();
      auto check = hmtest::RunProcess({product, "--self-check"}, 5 * kLimit, "", limit);
      EXPECT_FALSE(check.timedOut);
      EXPECT_EQ(check.exitCode, 0);
      EXPECT_EQ(
          check.out.rfind("trusted=true notificationCenterPid=" + std::to_string(nc) + " targets=0 ", 0), 0u)
          << check.out;
      std::printf("self-check against a stopped Notification Center: %.2f s (limit %.0f s)\n",
                  std::chrono::duration<double>(Clock::now() - checkStarted).count(), kLimit);
    }
    // Started as a child that runs beside the test, because the second case has to stop
    // Notification Center while the run is under way.
    hmtest::ChildProcess run({product, "--dismiss-now"}, limit);
    if (c.midRun) {
      // Three dismissals show that the run is past its first presses, with most of the 40 still to
      // go when the stop comes.
      EXPECT_TRUE(
          hmtest::WaitFor([&] { return sim.state()["journal"]["dismissed"].get<int64_t>() >= 3; }, 30));
      ASSERT_TRUE(hmtest::StopProcess(nc));
    }
    const auto stoppedAt = Clock::now();
    // The exit code is 0 although the run fails; the failure is told by the status in the output.
    EXPECT_EQ(run.wait(5 * kLimit), 0) << "still running with Notification Center stopped";
    const double seconds = std::chrono::duration<double>(Clock::now() - stoppedAt).count();
    std::printf("%s: --dismiss-now ended %.2f s after the stop (limit %.0f s)\n", c.name, seconds, kLimit);
    ASSERT_EQ(kill(nc, SIGCONT), 0);
    const json state = sim.state();
    SCOPED_TRACE(state.dump());
    const Outcome o = parseOutcome(run.out());
    EXPECT_EQ(o.status, "failed") << run.out();
    EXPECT_GE(o.dismissed, 0);
    EXPECT_LE(o.dismissed, state["journal"]["dismissed"].get<int64_t>());
    EXPECT_LE(o.dismissed + o.remaining, 40);
    if (!c.midRun) {
      // With no answer from the start, the run saw no notification and reports 0 remaining,
      // although they are still there. The status `failed` is what sets this apart from an empty
      // center, which gives `nothing|0|0`.
      EXPECT_EQ(run.out(), "failed|0|0\n");
    }
  }
}

}  // namespace
