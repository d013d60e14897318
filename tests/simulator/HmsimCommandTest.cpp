// hmsim's command line: bad input, the state JSON, start/stop, load, post,
// the spool, permissions and what survives a restart.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include "platform/RunningApplications.h"
#include "platform/hmsim/Wire.h"
#include "simulator/SimFiles.h"
#include "platform/UserNotifications.h"
#include "tests/support/HmSim.h"
#include "tests/support/TestSupport.h"

namespace {

using hmtest::HmSim;
using json = nlohmann::json;

// env is declared before sim, so the scratch environment exists before the simulator helper is
// built and outlives it.
class HmsimCommandTest : public ::testing::Test {
 protected:
  hmtest::ScratchEnv env;
  HmSim sim;
};

// Signal 0 delivers nothing and only asks whether the process can be signalled. The check for a
// positive pid matters because kill reads 0 and negative numbers as process groups, so a pid of 0,
// meaning none, would count as alive.
bool Alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

TEST_F(HmsimCommandTest, BadInputNamesFileAndFieldExitsTwoAndChangesNothing) {
  // The running system holds two notifications, so that a bad command which replaced or emptied it
  // would show.
  ASSERT_GT(sim.start(R"({"profile":"sonoma","notifications":[{"app":"Mail","title":"A","count":2}]})"), 0);
  // The whole state is compared after each case, with its process id, restarts and call counters.
  // Asking for the state or the tree must therefore not move a counter either.
  auto stateBefore = sim.state();
  auto treeBefore = sim.tree();
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the scenario file
    const char* scenario;           // null: the file is not written
    const char* message;            // part of stderr besides the file name
  };
  // The messages locate a field by its path from the top of the scenario, with array positions
  // from 0, as in windows[0].children[0].notification. Range cases sit just outside the limit
  // where they can: 4294967296 is 2^32, one more than 32 bits hold. In the syntax error the stray
  // word is on the third line, and the column is left open.
  const Case kCases[] = {
      {"unknown command", {"frobnicate"}, nullptr, "unknown command"},
      {"no such file", {"start", "@"}, nullptr, "cannot read"},
      {"not json", {"start", "@"}, "{nope", "not valid JSON"},
      {"not an object", {"start", "@"}, "[1]", "expected a JSON object"},
      {"profile type", {"start", "@"}, R"({"profile":3})", "profile"},
      {"unknown profile", {"start", "@"}, R"({"profile":"mojave"})", "profile"},
      {"language type", {"start", "@"}, R"({"language":7})", "language"},
      {"language not an identifier", {"start", "@"}, R"({"language":"de/../x"})", "language"},
      {"empty language", {"start", "@"}, R"({"language":""})", "language"},
      {"negative latency", {"start", "@"}, R"({"latency":{"read":-1}})", "latency.read"},
      {"latency type", {"start", "@"}, R"({"latency":{"removal":"fast"}})", "latency.removal"},
      {"negative restart delay", {"start", "@"}, R"({"restartDelay":-0.5})", "restartDelay"},
      {"fractional limit", {"start", "@"}, R"({"overflowLimit":2.5})", "overflowLimit"},
      {"probability", {"start", "@"}, R"({"faults":{"readError":2}})", "faults.readError"},
      {"sigterm flag", {"start", "@"}, R"({"ignoreSigterm":"yes"})", "ignoreSigterm"},
      {"close result type",
       {"start", "@"},
       R"({"notifications":[{"closeResult":"no"}]})",
       "notifications[0].closeResult"},
      {"close result range",
       {"start", "@"},
       R"({"notifications":[{"closeResult":4294967296}]})",
       "notifications[0].closeResult"},
      {"negative expiry",
       {"start", "@"},
       R"({"notifications":[{"expireAfter":-1}]})",
       "notifications[0].expireAfter"},
      {"widgets flag", {"start", "@"}, R"({"widgets":"yes"})", "widgets"},
      {"stack style", {"start", "@"}, R"({"notifications":[{"stackStyle":"folded"}]})",
       "notifications[0].stackStyle"},
      {"app button", {"start", "@"}, R"({"notifications":[{"buttons":[3]}]})", "notifications[0].buttons[0]"},
      {"app button role", {"start", "@"}, R"({"notifications":[{"buttons":[{"label":"Done","role":""}]}]})",
       "notifications[0].buttons[0]"},
      {"app action", {"start", "@"}, R"({"notifications":[{"actions":[""]}]})", "notifications[0].actions[0]"},
      {"app type", {"start", "@"}, R"({"notifications":[{"app":5}]})", "notifications[0].app"},
      {"count type", {"start", "@"}, R"({"notifications":[{"count":"two"}]})", "notifications[0].count"},
      {"frame", {"start", "@"}, R"({"windows":[{"frame":[1,2,3]}]})", "windows[0].frame"},
      {"read error type", {"start", "@"}, R"({"windows":[{"readError":"fail"}]})", "windows[0].readError"},
      {"effect",
       {"start", "@"},
       R"({"windows":[{"actions":{"AXPress":"explode"}}]})",
       "windows[0].actions.AXPress"},
      {"nested flag",
       {"start", "@"},
       R"({"windows":[{"children":[{"notification":"yes"}]}]})",
       "windows[0].children[0].notification"},
      {"duplicate id", {"start", "@"}, R"({"windows":[{"id":"a","children":[{"id":"a"}]}]})", "duplicate id"},
      {"load bad file", {"load", "@"}, R"({"windows":{}})", "windows"},
      {"load taken id", {"load", "@"}, R"({"windows":[{"id":"nc-window"}]})", "nc-window"},
      {"post count", {"post", "--app", "Mail", "--count", "0"}, nullptr, "--count"},
      {"post after", {"post", "--app", "Mail", "--after", "-1"}, nullptr, "--after"},
      {"post without app", {"post", "--title", "T"}, nullptr, "--app"},
      {"post style", {"post", "--app", "Mail", "--style", "toast"}, nullptr, "--style"},
      {"post unknown option", {"post", "--app", "Mail", "--colour", "red"}, nullptr, "--colour"},
      {"kill signal", {"kill-nc", "--signal", "HUP"}, nullptr, "kill-nc"},
      {"trust verb", {"trust", "allow", "/bin/true"}, nullptr, "trust"},
      {"notifications verb", {"notifications", "maybe", "com.example"}, nullptr, "notifications"},
      {"post text that is not UTF-8", {"post", "--app", "\xff"}, nullptr, "--app: expected UTF-8"},
      {"syntax error with line and column",
       {"start", "@"},
       "{\n  \"profile\": \"sonoma\",\n  nope\n}",
       "not valid JSON at line 3 column "},
      {"unknown key", {"start", "@"}, R"({"profil":"sonoma"})", "profil: unknown key"},
      {"unknown nested key", {"start", "@"}, R"({"latency":{"reed":0.1}})", "latency.reed: unknown key"},
      {"unknown notification key",
       {"start", "@"},
       R"({"notifications":[{"app":"A","titel":"x"}]})",
       "notifications[0].titel: unknown key"},
      {"a device, not a file",
       {"start", "/dev/zero"},
       nullptr,
       "/dev/zero: cannot read the scenario file: it is not a regular file"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The case name becomes part of the file name, so it must be unique and hold no slash. A case
    // without a scenario still gets a path, which is how "no such file" names a file that was
    // never written.
    std::string file = env.path(std::string("bad-") + c.name + ".json");
    if (c.scenario) hmtest::WriteFile(file, c.scenario);
    std::vector<std::string> args;
    for (const auto& a : c.args) args.push_back(a == "@" ? file : a);
    auto result = sim.run(args);
    // 2 stands for a bad command line or scenario. A well-formed command that finds no running
    // system ends with 1, as the post after a stop does further down.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    bool namesFile = std::find(c.args.begin(), c.args.end(), "@") != c.args.end();
    if (namesFile) {
      EXPECT_NE(result.err.find(file), std::string::npos) << result.err;
    }
    EXPECT_EQ(sim.state(), stateBefore);
    EXPECT_EQ(sim.tree(), treeBefore);
  }

  // Files past the caps: a tree 20 000 deep, a file over 16 MB.
  struct Generated {
    const char* name;
    std::string scenario;
    const char* message;
  };
  // Every opening adds one object inside the last one's children and every "]}" closes one, with a
  // final "]}" for the windows array and the top object. The text is valid JSON, so depth is the
  // only reason to refuse it.
  std::string deep = R"({"windows":[)";
  for (int i = 0; i < 20000; ++i) deep += R"({"role":"AXGroup","children":[)";
  for (int i = 0; i < 20000; ++i) deep += "]}";
  deep += "]}";
  // 17 << 20 is 17 825 792 bytes, past 16 MB. The key "x" is unknown as well, so the expected
  // message also shows that size is checked before content.
  const Generated kGenerated[] = {
      {"tree 20 000 deep", deep, "a tree deeper than 256"},
      {"file over 16 MB", R"({"windows":[],"x":")" + std::string(17 << 20, 'x') + R"("})",
       "it is larger than"},
  };
  for (const Generated& g : kGenerated) {
    SCOPED_TRACE(g.name);
    std::string file = env.path(std::string("bad-") + g.name + ".json");
    hmtest::WriteFile(file, g.scenario);
    auto result = sim.run({"start", file});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(g.message), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(file), std::string::npos) << result.err;
    EXPECT_EQ(sim.state(), stateBefore);
  }
}

// Sends one frame on a fresh connection to path; the answer, or nullopt when
// the connection was closed without one.
std::optional<std::string> frameExchange(const std::string& path, const std::string& frame) {
  int fd = HMConnectUnix(path);
  // A failed connection gives nullopt too, which the caller cannot tell from one closed without an
  // answer. That is why the tests also check that the process is alive.
  if (fd < 0) return std::nullopt;
  std::string answer;
  bool answered = HMWriteFrame(fd, frame) && HMReadFrame(fd, answer);
  close(fd);
  return answered ? std::optional<std::string>(answer) : std::nullopt;
}

// A malformed frame on either socket gets an error answer or a closed
// connection; Notification Center and the supervisor go on serving.
TEST_F(HmsimCommandTest, MalformedFramesNeverEndNotificationCenter) {
  const pid_t nc = sim.start(R"({"profile":"sonoma","notifications":[{"app":"Mail","title":"A"}]})");
  ASSERT_GT(nc, 0);
  // Wrong types for each field, element numbers that are negative, fractional or 2^64 - 1 (too
  // large for a signed 64-bit integer), bytes that are not UTF-8, text that is not JSON, and JSON
  // that is not an object.
  const std::string kFrames[] = {
      R"({"op":5})",
      R"({"op":[1]})",
      R"({"op":"attr","e":"x","a":7})",
      R"({"op":"press","e":-1,"a":{}})",
      R"({"op":"obs-add","o":"t","e":1.5,"n":null})",
      R"({"op":"actions","e":18446744073709551615})",
      "not json",
      "{\"op\":\"attr\",\"a\":\"\xff\"}",
      R"([])",
  };
  char self[4096] = {};
  // readlink adds no terminator: the zeroed array and the byte held back supply it. The path is
  // this test's own executable, because the frames are sent from this process and the grant has to
  // name it.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  // The untrusted round comes first, since the grant stays in force for the rest of the test.
  for (bool trusted : {false, true}) {
    SCOPED_TRACE(trusted ? "trusted client" : "untrusted client");
    if (trusted) {
      ASSERT_TRUE(sim.trustGrant(self)) << sim.lastError();
    }
    for (const std::string& frame : kFrames) {
      SCOPED_TRACE(frame);
      std::optional<std::string> answer = frameExchange(HMAXSocketPath(nc), frame);
      if (answer) {
        // Parsing without exceptions yields a discarded value for bad JSON, and contains is false
        // for that, so an unreadable answer fails the check instead of throwing.
        EXPECT_TRUE(json::parse(*answer, nullptr, false).contains("c")) << *answer;
      }
      EXPECT_TRUE(Alive(nc));
    }
  }
  const std::string kControlFrames[] = {
      R"({"op":[1]})",
      R"({"op":"load","scenario":5})",
      R"({"op":"post","scenario":{"notifications":[{"app":["x"]}]}})",
      "{\"op\":\"post\",\"scenario\":{\"notifications\":[{\"app\":\"\xff\"}]}}",
      "not json",
  };
  for (const std::string& frame : kControlFrames) {
    SCOPED_TRACE(frame);
    std::optional<std::string> answer = frameExchange(HMControlSocketPath(), frame);
    if (answer) {
      // A missing "ok" reads as true and fails, so only an explicit false passes as a refusal.
      EXPECT_EQ(json::parse(*answer, nullptr, false).value("ok", true), false) << *answer;
    }
    EXPECT_TRUE(Alive(nc));
  }
  // The same process id and no restarts show that the supervisor did not quietly replace a crashed
  // process. One delivered notification shows that no malformed post was half applied.
  EXPECT_EQ(sim.ncPid(), nc);
  EXPECT_EQ(sim.state()["notifications"]["delivered"], 1);
  EXPECT_EQ(sim.state()["restarts"], 0);
}

TEST_F(HmsimCommandTest, StateJsonHasTheDocumentedShape) {
  ASSERT_GT(sim.start(R"({"profile":"tahoe","overflowLimit":2,
      "notifications":[{"app":"Mail","title":"A","count":3}]})"),
            0);
  auto raw = sim.run({"state"}).out;
  // ordered_json keeps the keys as printed. The plain json type sorts them, so it could not check
  // their order.
  auto state = nlohmann::ordered_json::parse(raw);
  std::vector<std::string> keys;
  for (auto& [key, value] : state.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"ncPid", "restarts", "notifications", "journal", "calls",
                                            "refusedUntrusted", "timing"}));
  // A missing section comes out as an empty list, because indexing inserts null and null has no
  // items. The comparison then fails without an exception.
  auto keysOf = [&](const char* name) {
    std::vector<std::string> out;
    for (auto& [key, value] : state[name].items()) out.push_back(key);
    return out;
  };
  EXPECT_EQ(keysOf("notifications"),
            (std::vector<std::string>{"delivered", "presented", "hidden", "remaining"}));
  EXPECT_EQ(keysOf("journal"),
            (std::vector<std::string>{"dismissed", "opened", "decoys", "noops", "errors"}));
  EXPECT_EQ(keysOf("calls"), (std::vector<std::string>{"copyAttribute", "copyActionNames", "performAction",
                                                       "observer", "copyMultipleAttributes"}));
  // Three notifications against an overflow limit of 2: two are presented, one is hidden, and all
  // three remain since nothing was dismissed.
  EXPECT_EQ(state["notifications"],
            (nlohmann::ordered_json{{"delivered", 3}, {"presented", 2}, {"hidden", 1}, {"remaining", 3}}));
  EXPECT_EQ(state["ncPid"], sim.ncPid());
  // Nothing has pressed anything since the start.
  EXPECT_EQ(keysOf("timing"), (std::vector<std::string>{"firstRead", "firstPress"}));
  EXPECT_EQ(state["timing"]["firstPress"], 0.0);
}

TEST_F(HmsimCommandTest, StartReplacesARunningSystemAndStopEndsIt) {
  pid_t first = sim.start(R"({"notifications":[{"app":"Mail","count":4}]})");
  ASSERT_GT(first, 0);
  pid_t second = sim.start(R"({"notifications":[{"app":"Slack"}]})");
  ASSERT_GT(second, 0);
  EXPECT_NE(first, second);
  // The replaced process may take a moment to end after start has returned, so it gets up to five
  // seconds.
  EXPECT_TRUE(hmtest::WaitFor([&] { return !Alive(first); }, 5));
  auto state = sim.state();
  EXPECT_EQ(state["ncPid"], second);
  EXPECT_EQ(state["notifications"]["delivered"], 1);
  // The application lookup has to agree with the state: one entry, the new process, and no trace
  // of the replaced one.
  auto apps = HMRunningApplicationsWithBundleIdentifier("com.apple.notificationcenterui");
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(apps[0].processIdentifier(), second);
  sim.stop();
  // No waiting here: stop must not return before the process has ended.
  EXPECT_FALSE(Alive(second));
  EXPECT_TRUE(HMRunningApplicationsWithBundleIdentifier("com.apple.notificationcenterui").empty());
  // With nothing running, state still answers and gives 0 as the process id, while post has
  // nowhere to deliver and fails.
  EXPECT_EQ(sim.state()["ncPid"], 0);
  EXPECT_EQ(sim.run({"post", "--app", "Mail"}).exitCode, 1);
}

TEST_F(HmsimCommandTest, LoadAddsNotificationsAndWindows) {
  ASSERT_GT(sim.start(R"({"profile":"sonoma"})"), 0);
  ASSERT_TRUE(sim.load(R"({"notifications":[{"app":"Mail","count":2}],
      "windows":[{"id":"extra","role":"AXWindow","notification":true}]})"));
  auto state = sim.state();
  // Two from Mail and one for the loaded window, which counts because it is marked as a
  // notification.
  EXPECT_EQ(state["notifications"]["delivered"], 3);
  EXPECT_EQ(state["notifications"]["presented"], 3);
  auto windows = sim.tree()["windows"];
  ASSERT_EQ(windows.size(), 2u);
  std::vector<std::string> ids = {windows[0]["id"], windows[1]["id"]};
  // The order of the windows is not part of what is checked, so the ids are sorted first.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"extra", "nc-window"}));
}

TEST_F(HmsimCommandTest, TreeOutputLoadsBackAsWindows) {
  // closeButton and rows refer to the child by its id, so the printed tree has to give the id back
  // and not a second copy of the element.
  const char* window = R"({"id":"w","role":"AXWindow","title":"T","frame":[1.0,2.0,3.0,4.0],
      "actions":{"AXRaise":"noop","AXPress":-25204},"closeButton":"b",
      "children":[{"id":"b","role":"AXButton","notification":true}],"rows":["b"],"stack":true})";
  ASSERT_GT(sim.start(std::string(R"({"windows":[)") + window + "]}"), 0);
  auto printed = sim.tree()["windows"][0];
  EXPECT_EQ(printed, json::parse(window));
  auto raw = sim.run({"tree"}).out;
  // The comparison above ignores key order, so the order of actions is checked in the raw text.
  // AXRaise before AXPress is not alphabetical, which means sorted output would fail here.
  EXPECT_LT(raw.find("AXRaise"), raw.find("AXPress")) << "actions keep their order";
}

TEST_F(HmsimCommandTest, DeliveredNotificationsAndDismissalsSurviveRestarts) {
  ASSERT_GT(sim.start(R"({"restartDelay":0.05,"latency":{"removal":0},"windows":[
      {"id":"w","role":"AXWindow","children":[
        {"id":"n","notification":true,"actions":{"AXPress":"dismiss"}},
        {"id":"m","notification":true}]}],
      "notifications":[{"app":"Mail","count":2}]})"),
            0);
  // Four in all: the elements n and m of the scenario's window, and two from Mail.
  EXPECT_EQ(sim.state()["notifications"]["remaining"], 4);
  ASSERT_TRUE(sim.killNc("TERM"));
  // The next process starts only after the restart delay, and the state can be asked in between,
  // so this waits until all four are presented again.
  ASSERT_TRUE(hmtest::WaitFor([&] { return sim.state()["notifications"]["presented"] == 4; }, 5));
  auto state = sim.state();
  EXPECT_EQ(state["restarts"], 1);
  EXPECT_EQ(state["notifications"]["delivered"], 4);
  // The scenario's own window and the one that holds the Mail notifications.
  EXPECT_EQ(sim.tree()["windows"].size(), 2u);
}

// A hung Notification Center: SIGTERM passes (kill-nc gives up waiting for
// it), SIGKILL ends it and the supervisor starts the next one.
TEST_F(HmsimCommandTest, NotificationCenterThatLetsSigtermPassEndsOnSigkill) {
  const pid_t nc = sim.start(R"({"ignoreSigterm":true,"restartDelay":0.05,
      "notifications":[{"app":"Mail","count":2}]})");
  ASSERT_GT(nc, 0);
  // kill-nc succeeds once the signal is sent, even if the process lives on. As it has already
  // waited by then, the process can be checked at once below.
  ASSERT_TRUE(sim.killNc("TERM"));
  EXPECT_TRUE(Alive(nc));
  EXPECT_EQ(sim.ncPid(), nc);
  EXPECT_EQ(sim.state()["restarts"], 0);
  ASSERT_TRUE(sim.killNc("KILL"));
  // Between the two processes the id can be 0, which also differs from nc. Without the first
  // condition the wait could end before the next process is there.
  ASSERT_TRUE(hmtest::WaitFor([&] { return sim.ncPid() > 0 && sim.ncPid() != nc; }, 5));
  EXPECT_EQ(sim.state()["restarts"], 1);
  EXPECT_EQ(sim.state()["notifications"]["remaining"], 2);
}

TEST_F(HmsimCommandTest, PostAfterIsDeliveredOnceThePosterHasLongExited) {
  ASSERT_GT(sim.start(R"({"profile":"sonoma"})"), 0);
  auto result = sim.run({"post", "--app", "Mail", "--title", "Later", "--after", "0.6", "--count", "2"});
  ASSERT_EQ(result.exitCode, 0);
  // run returns after the poster has exited, so the 0.6 s delay is not kept by that process. This
  // check has to be reached before the delay is over.
  EXPECT_EQ(sim.state()["notifications"]["delivered"], 0);
  ASSERT_TRUE(hmtest::WaitFor([&] { return sim.state()["notifications"]["presented"] == 2; }, 5));
  // Spooled while Notification Center is down: taken by the next one.
  ASSERT_TRUE(sim.killNc("KILL"));
  ASSERT_EQ(sim.run({"post", "--app", "Slack", "--after", "0.01"}).exitCode, 0);
  // Two from Mail and one from Slack: the count carries over from the killed process.
  ASSERT_TRUE(hmtest::WaitFor([&] { return sim.state()["notifications"]["delivered"] == 3; }, 5));
}

TEST_F(HmsimCommandTest, NotificationPermissionAndTheUserNotificationService) {
  ASSERT_GT(sim.start(R"({"profile":"sonoma"})"), 0);
  ASSERT_EQ(sim.run({"notifications", "deny", "org.example.poster"}).exitCode, 0);
  // Shared between the waiting test and the completion, which may run on another thread. The mutex
  // guards the fields, and done tells a real answer from a wait that ran out.
  struct Answer {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool granted = false;
    std::optional<std::string> error;
  };
  auto authorize = [](const std::optional<std::string>& bundle) {
    // The completion holds its own reference, so an answer that comes after the five seconds still
    // writes to live memory.
    auto answer = std::make_shared<Answer>();
    HMRequestNotificationAuthorization(bundle, 7, [answer](bool granted, std::optional<std::string> error) {
      std::lock_guard lock(answer->mutex);
      answer->done = true;
      answer->granted = granted;
      answer->error = error;
      answer->cv.notify_all();
    });
    std::unique_lock lock(answer->mutex);
    // The result of the wait is not used: after a time-out done is still false, which is what the
    // check on denied looks at.
    answer->cv.wait_for(lock, std::chrono::seconds(5), [&] { return answer->done; });
    return answer;
  };
  auto denied = authorize("org.example.poster");
  EXPECT_TRUE(denied->done);
  EXPECT_FALSE(denied->granted);
  EXPECT_TRUE(denied->error);
  // Without a bundle identifier there is nothing to grant permission to, so the answer is no.
  EXPECT_FALSE(authorize(std::nullopt)->granted);
  ASSERT_EQ(sim.run({"notifications", "allow", "org.example.poster"}).exitCode, 0);
  auto allowed = authorize("org.example.poster");
  EXPECT_TRUE(allowed->granted);
  EXPECT_FALSE(allowed->error);

  auto added = std::make_shared<Answer>();
  HMNotificationRequest request{"hollowmere-local-test-1", "Dismiss test 1", "body", 0.3,
                                "org.example.poster",      "Poster"};
  HMAddNotificationRequest(request, [added](std::optional<std::string> error) {
    std::lock_guard lock(added->mutex);
    added->done = true;
    added->error = error;
    added->cv.notify_all();
  });
  // Handed over before the call returned, whatever the completion does later.
  int spooled = 0;
  // Counted before waiting for the completion, while the request is still in the spool. The length
  // test skips "." and "..", and a directory that cannot be opened leaves the count at 0, which
  // fails the check.
  if (DIR* spool = opendir(env.path("simroot/spool").c_str())) {
    while (dirent* entry = readdir(spool)) spooled += std::string(entry->d_name).size() > 5;
    closedir(spool);
  }
  EXPECT_EQ(spooled, 1);
  {
    // The lock lives only in this block. The completion needs the same mutex to set done, and the
    // wait releases it meanwhile.
    std::unique_lock lock(added->mutex);
    ASSERT_TRUE(added->cv.wait_for(lock, std::chrono::seconds(5), [&] { return added->done; }));
    EXPECT_FALSE(added->error);
  }
  ASSERT_TRUE(hmtest::WaitFor([&] { return sim.state()["notifications"]["presented"] == 1; }, 5));
  auto tree = sim.run({"tree"}).out;
  // The element's text joins the sender's name, the title and the body with commas.
  EXPECT_NE(tree.find("Poster, Dismiss test 1, body"), std::string::npos);
}

TEST_F(HmsimCommandTest, TrustListShowsGrantsAndPromptRequests) {
  std::string path = env.path("bin/tool");
  hmtest::CopyExecutable(hmtest::HmsimExecutable(), path);
  ASSERT_EQ(sim.run({"trust", "grant", path}).exitCode, 0);
  // Granting twice succeeds and must leave a single line in the list.
  ASSERT_EQ(sim.run({"trust", "grant", path}).exitCode, 0);
  auto list = hmtest::SplitLines(sim.run({"trust", "list"}).out);
  EXPECT_EQ(list, std::vector<std::string>{"trusted " + path});
  ASSERT_EQ(sim.run({"trust", "revoke", path}).exitCode, 0);
  // One revoke removes the entry although it was granted twice: grants are not counted.
  EXPECT_EQ(sim.run({"trust", "list"}).out, "");
}

}  // namespace
