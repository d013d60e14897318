// The accessibility client against a running hmsim: removal timing, trust,
// element identity, result codes, effects and the journal, latency, faults.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/ax/AxFixture.h"

namespace {

using axtest::AxFixture;
using Clock = std::chrono::steady_clock;

// The whole text, line breaks included, is the action's name, so it must match the element's
// action character for character.
const std::string kClose = "Name:Close\nTarget:0x0\nSelector:(null)";

// Uses the steady clock, so a change of the system time cannot upset the timing checks.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Lists the notifications in breadth-first order. A missing description becomes an empty string
// instead of being skipped, so the size of the result is still the number of notifications on
// screen.
std::vector<std::string> Descriptions(AXUIElementRef app) {
  std::vector<std::string> out;
  for (auto& n : axtest::Matching(app, axtest::IsNotificationSubrole))
    out.push_back(HMStringAttribute(n.get(), "AXDescription").value_or(""));
  return out;
}

// googletest builds a new fixture for each test, so each one begins with its own scratch
// environment and simulator.
class ClientTest : public AxFixture {};

TEST_F(ClientTest, DismissRemovesExactlyItsNotificationAfterTheRemovalDelay) {
  StartSim(R"({"profile":"sonoma","latency":{"removal":0.6},"notifications":[
      {"app":"Mail","title":"A","body":"1"},{"app":"Mail","title":"B","body":"2"},
      {"app":"Mail","title":"C","body":"3"}]})");
  auto notifications = axtest::Matching(app.get(), axtest::IsNotificationSubrole);
  ASSERT_EQ(notifications.size(), 3u);
  // Taken before the press, so the time measured later can only be longer than the real delay and
  // the lower bound of 0.6 s holds.
  auto pressedAt = Clock::now();
  // The middle one is pressed so that a mistake in the order would show in the remaining
  // descriptions, A and C.
  ASSERT_EQ(AXUIElementPerformAction(notifications[1].get(), kClose), kAXErrorSuccess);
  EXPECT_EQ(Descriptions(app.get()).size(), 3u) << "still there before the removal delay";
  // The removal happens on its own after the press has returned, so the test polls for it, up to 5
  // s.
  ASSERT_TRUE(hmtest::WaitFor([&] { return Descriptions(app.get()).size() == 2; }, 5));
  EXPECT_GE(SecondsSince(pressedAt), 0.6);
  EXPECT_EQ(Descriptions(app.get()), (std::vector<std::string>{"Mail, A, 1", "Mail, C, 3"}));
  // The removed element's handle is dead; its neighbours are not.
  CFTypeRef value = nullptr;
  EXPECT_EQ(AXUIElementCopyAttributeValue(notifications[1].get(), "AXRole", &value),
            kAXErrorInvalidUIElement);
  EXPECT_EQ(HMStringAttribute(notifications[0].get(), "AXRole"), "AXGroup");
  // Three were delivered and one was dismissed, which leaves two. "delivered" does not fall when a
  // notification goes.
  auto state = sim.state();
  EXPECT_EQ(state["journal"]["dismissed"], 1);
  EXPECT_EQ(state["notifications"]["remaining"], 2);
  EXPECT_EQ(state["notifications"]["delivered"], 3);
}

TEST_F(ClientTest, UntrustedCopyGetsApiDisabledForEveryCall) {
  StartSim(R"({"profile":"sonoma","notifications":[{"app":"Mail","title":"A"}]})");
  // Trust goes by the path of the executable, so the same program at another path is a stranger.
  std::string copy = env.path("elsewhere/axprobe");
  hmtest::CopyExecutable(HM_AXPROBE, copy);
  auto trusted = hmtest::RunProcess({copy, "trusted"});
  EXPECT_EQ(trusted.out, "trusted=false\n");
  // Read after the "trusted" query, so the difference taken below covers the "codes" run alone.
  auto before = sim.state();
  auto codes = hmtest::RunProcess({copy, "codes", std::to_string(nc)});
  // Parsing without exceptions turns bad output into a discarded value, which the next check
  // reports together with what the probe printed.
  auto result = nlohmann::json::parse(codes.out, nullptr, false);
  ASSERT_TRUE(result.is_object()) << codes.out << codes.err;
  for (const char* call : {"copyAttribute", "copyActionNames", "performAction", "observerCreate"})
    EXPECT_EQ(result[call], kAXErrorAPIDisabled) << call;
  auto after = sim.state();
  // One refusal for each of the four calls listed above. The probe makes no fifth one, because it
  // adds a notification only when it got an observer.
  EXPECT_EQ(after["refusedUntrusted"].get<int>() - before["refusedUntrusted"].get<int>(), 4);
  // A refused press must leave no trace among the effects.
  EXPECT_EQ(after["journal"], before["journal"]);
  // The trusted original at the build path is not affected by its copy.
  EXPECT_EQ(hmtest::RunProcess({HM_AXPROBE, "trusted"}).out, "trusted=false\n");
  // The grant covers this path only, so the copy stays untrusted in the last check.
  ASSERT_TRUE(sim.trustGrant(HM_AXPROBE));
  EXPECT_EQ(hmtest::RunProcess({HM_AXPROBE, "trusted"}).out, "trusted=true\n");
  EXPECT_EQ(hmtest::RunProcess({copy, "trusted"}).out, "trusted=false\n");
}

TEST_F(ClientTest, TrustChangesTakeEffectOnTheNextCall) {
  StartSim(R"({"profile":"sonoma","notifications":[{"app":"Mail","title":"A"}]})");
  // Returns only the code, so the same read can be repeated on the same handle before and after
  // each change of trust.
  auto read = [&] {
    CFTypeRef value = nullptr;
    AXError code = AXUIElementCopyAttributeValue(app.get(), "AXRole", &value);
    if (value) CFRelease(value);
    return code;
  };
  EXPECT_EQ(read(), kAXErrorSuccess);
  ASSERT_TRUE(sim.trustRevoke(axtest::SelfPath()));
  EXPECT_EQ(read(), kAXErrorAPIDisabled);
  EXPECT_FALSE(AXIsProcessTrustedWithOptions(false));
  // The helper gives an empty value for a refused read, so its callers cannot tell a lack of trust
  // from a missing attribute.
  EXPECT_FALSE(HMCopyAttribute(app.get(), "AXWindows"));
  ASSERT_TRUE(sim.trustGrant(axtest::SelfPath()));
  // The application handle from before the revoke works again, so it need not be created anew.
  EXPECT_EQ(read(), kAXErrorSuccess);
  EXPECT_TRUE(AXIsProcessTrustedWithOptions(false));
}

TEST_F(ClientTest, ElementsAreInternedAndCompareByProcessAndElement) {
  StartSim(R"({"profile":"sonoma","notifications":[{"app":"Mail","title":"A"}]})");
  auto first = axtest::Matching(app.get(), axtest::IsNotificationSubrole);
  auto second = axtest::Matching(app.get(), axtest::IsNotificationSubrole);
  ASSERT_EQ(first.size(), 1u);
  // Two separate walks of the tree give the same pointer, not just equal elements. Code may
  // therefore compare handles directly.
  EXPECT_EQ(first[0].get(), second[0].get());
  HMElementRef again = HMElementRef::adopt(AXUIElementCreateApplication(nc));
  EXPECT_EQ(again.get(), app.get());
  EXPECT_TRUE(CFEqual(reinterpret_cast<CFTypeRef>(again.get()), reinterpret_cast<CFTypeRef>(app.get())));
  EXPECT_FALSE(CFEqual(reinterpret_cast<CFTypeRef>(first[0].get()), reinterpret_cast<CFTypeRef>(app.get())));
  // Needs no process with that number: the element is only created and compared, and no attribute
  // is read from it.
  HMElementRef other = HMElementRef::adopt(AXUIElementCreateApplication(nc + 100000));
  EXPECT_FALSE(CFEqual(reinterpret_cast<CFTypeRef>(other.get()), reinterpret_cast<CFTypeRef>(app.get())));
  EXPECT_EQ(AXUIElementGetPid(first[0].get()), nc);
  EXPECT_EQ(CFGetTypeID(reinterpret_cast<CFTypeRef>(first[0].get())), AXUIElementGetTypeID());
}

// Tells three outcomes apart: a value, an attribute the element could have but lacks (no value),
// and one that does not belong to it (unsupported). For example, w2 has no close button and gives
// no value, while a button asked for its close button gives unsupported.
TEST_F(ClientTest, AttributeCodesAndValueTypes) {
  StartSim(R"({"windows":[{"id":"w","role":"AXWindow","identifier":"w","closeButton":"b",
      "frame":[10,20,300,100],
      "children":[{"id":"b","role":"AXButton","identifier":"b","value":3},
                  {"id":"g","role":"AXGroup","identifier":"g","value":[1,"x"],"rows":["b"]},
                  {"id":"t","role":"AXStaticText","identifier":"t","value":true}]},
      {"id":"w2","role":"AXWindow","identifier":"w2"}]})");
  auto window = axtest::ByIdentifier(app.get(), "w");
  auto plain = axtest::ByIdentifier(app.get(), "w2");
  auto button = axtest::ByIdentifier(app.get(), "b");
  auto group = axtest::ByIdentifier(app.get(), "g");
  ASSERT_TRUE(window && plain && button && group);
  struct Case {
    const char* name;
    AXUIElementRef element;
    const char* attribute;
    AXError code;
    // Compared only when a value comes back, so the rows that expect a failure carry 0.
    CFTypeID type;
  };
  const Case kCases[] = {
      {"role", window.get(), "AXRole", kAXErrorSuccess, CFStringGetTypeID()},
      {"missing title", window.get(), "AXTitle", kAXErrorNoValue, 0},
      {"unknown attribute", window.get(), "AXFrobnicate", kAXErrorAttributeUnsupported, 0},
      {"close button", window.get(), "AXCloseButton", kAXErrorSuccess, AXUIElementGetTypeID()},
      {"window without close button", plain.get(), "AXCloseButton", kAXErrorNoValue, 0},
      {"close button of a button", button.get(), "AXCloseButton", kAXErrorAttributeUnsupported, 0},
      {"position", window.get(), "AXPosition", kAXErrorSuccess, AXValueGetTypeID()},
      {"no frame", button.get(), "AXSize", kAXErrorNoValue, 0},
      {"number value", button.get(), "AXValue", kAXErrorSuccess, CFNumberGetTypeID()},
      {"list value", group.get(), "AXValue", kAXErrorSuccess, CFArrayGetTypeID()},
      {"rows", group.get(), "AXRows", kAXErrorSuccess, CFArrayGetTypeID()},
      {"no rows", window.get(), "AXRows", kAXErrorAttributeUnsupported, 0},
      {"no visible children", window.get(), "AXVisibleChildren", kAXErrorAttributeUnsupported, 0},
      {"children of a leaf", button.get(), "AXChildren", kAXErrorSuccess, CFArrayGetTypeID()},
      {"application windows", app.get(), "AXWindows", kAXErrorSuccess, CFArrayGetTypeID()},
      {"windows of a window", window.get(), "AXWindows", kAXErrorAttributeUnsupported, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CFTypeRef value = nullptr;
    EXPECT_EQ(AXUIElementCopyAttributeValue(c.element, c.attribute, &value), c.code);
    // A value must come back exactly when the code is success. A failed read that still set the
    // pointer would break callers that release whatever is not null.
    EXPECT_EQ(value != nullptr, c.code == kAXErrorSuccess);
    if (value) {
      EXPECT_EQ(CFGetTypeID(value), c.type);
      CFRelease(value);
    }
  }
  HMTypeRef close = HMCopyAttribute(window.get(), "AXCloseButton");
  // An element reached through an attribute is the same handle as the one found by walking the
  // tree.
  EXPECT_EQ(reinterpret_cast<AXUIElementRef>(close.get()), button.get());
  auto rows = axtest::Elements(group.get(), "AXRows");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].get(), button.get());
}

TEST_F(ClientTest, EffectsUpdateTheJournal) {
  struct Case {
    const char* name;
    const char* effect;
    AXError code;
    const char* counter;
    int removed;
    size_t windows;  // the stack's window leaves with the last of its notifications
  };
  const Case kCases[] = {
      {"dismiss", R"("dismiss")", kAXErrorSuccess, "dismissed", 1, 1},
      {"clear-all", R"("clear-all")", kAXErrorSuccess, "dismissed", 3, 0},
      {"open", R"("open")", kAXErrorSuccess, "opened", 1, 1},
      {"decoy", R"("decoy")", kAXErrorSuccess, "decoys", 0, 1},
      {"noop", R"("noop")", kAXErrorSuccess, "noops", 0, 1},
      {"code", "-25200", kAXErrorFailure, "errors", 0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A stack of three notifications; the pressed button sits in the first.
    StartSim(std::string(R"({"latency":{"removal":0},"windows":[{"id":"w","role":"AXWindow","stack":true,
        "children":[
          {"id":"n1","role":"AXGroup","notification":true,"children":[
             {"id":"b","role":"AXButton","identifier":"b","actions":{"AXPress":)") +
             c.effect + R"(}}]},
          {"id":"n2","role":"AXGroup","notification":true},
          {"id":"n3","role":"AXGroup","notification":true}]}]})");
    auto button = axtest::ByIdentifier(app.get(), "b");
    ASSERT_TRUE(button);
    EXPECT_EQ(AXUIElementPerformAction(button.get(), "AXPress"), c.code);
    EXPECT_EQ(AXUIElementPerformAction(button.get(), "AXZoom"),
              c.removed ? kAXErrorInvalidUIElement : kAXErrorActionUnsupported);
    auto state = sim.state();
    EXPECT_EQ(state["journal"][c.counter], std::max(c.removed, 1));
    EXPECT_EQ(state["notifications"]["remaining"], 3 - c.removed);
    EXPECT_EQ(state["calls"]["performAction"], 2);
    EXPECT_EQ(axtest::Elements(app.get(), "AXWindows").size(), c.windows);
    sim.stop();
  }
}

TEST_F(ClientTest, CallsFromSeveralThreadsRunInParallelOnTheServer) {
  StartSim(R"({"latency":{"action":0.5},"windows":[{"id":"w","role":"AXWindow","children":[
      {"id":"a","identifier":"a","actions":{"AXPress":"noop"}},
      {"id":"b","identifier":"b","actions":{"AXPress":"noop"}},
      {"id":"c","identifier":"c","actions":{"AXPress":"noop"}},
      {"id":"d","identifier":"d","actions":{"AXPress":"noop"}}]}]})");
  std::vector<HMElementRef> targets;
  // The elements are looked up before the clock starts, so only the presses are timed.
  for (const char* id : {"a", "b", "c", "d"}) targets.push_back(axtest::ByIdentifier(app.get(), id));
  auto start = Clock::now();
  std::vector<std::thread> threads;
  std::atomic<int> successes{0};
  for (auto& t : targets)
    threads.emplace_back([&, e = t.get()] {
      if (AXUIElementPerformAction(e, "AXPress") == kAXErrorSuccess) ++successes;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(successes, 4);
  // One after another would take 2 s.
  EXPECT_LT(SecondsSince(start), 1.5);
  EXPECT_EQ(sim.state()["journal"]["noops"], 4);
}

TEST_F(ClientTest, ReadLatencyHoldsEveryReadOnTheServer) {
  StartSim(R"({"latency":{"read":0.25},"windows":[{"id":"w","role":"AXWindow","identifier":"w"}]})");
  // Reads the window ahead of the clock, so the delay of this call does not count toward the time
  // checked below.
  HMTypeRef windows = HMCopyAttribute(app.get(), "AXWindows");
  ASSERT_TRUE(windows);
  auto window = reinterpret_cast<AXUIElementRef>(
      CFArrayGetValueAtIndex(reinterpret_cast<CFArrayRef>(windows.get()), 0));
  auto start = Clock::now();
  EXPECT_EQ(HMStringAttribute(window, "AXRole"), "AXWindow");
  EXPECT_TRUE(HMActionNames(window).empty());
  // Two reads at 0.25 s each give at least 0.5 s. Asking for the action names therefore counts as
  // a read too.
  EXPECT_GE(SecondsSince(start), 0.5);
}

TEST_F(ClientTest, SeededFaultsAreReproducible) {
  // Starts a fresh simulator for each run, which sets the fault sequence back to its seed. Going
  // on with the same simulator would continue the sequence instead of repeating it.
  auto codes = [&] {
    StartSim(
        R"({"faults":{"seed":7,"readError":0.5},"windows":[{"id":"w","role":"AXWindow","identifier":"w"}]})");
    std::vector<AXError> out;
    // At a rate of 0.5, 24 reads are enough to expect both outcomes in the list.
    for (int i = 0; i < 24; ++i) {
      CFTypeRef value = nullptr;
      out.push_back(AXUIElementCopyAttributeValue(app.get(), "AXRole", &value));
      if (value) CFRelease(value);
    }
    sim.stop();
    return out;
  };
  auto first = codes();
  EXPECT_EQ(first, codes());
  // Both codes must occur, or two equal lists would prove nothing: with faults switched off they
  // would be equal as well.
  EXPECT_NE(std::count(first.begin(), first.end(), kAXErrorCannotComplete), 0);
  EXPECT_NE(std::count(first.begin(), first.end(), kAXErrorSuccess), 0);
}

// A rate of 1 makes the fault certain, so these cases need no seed. None of the three may remove
// the notification, even where the press reports success.
TEST_F(ClientTest, CertainActionFaults) {
  struct Case {
    const char* name;
    const char* faults;
    const char* notification;  // more keys of the one notification
    AXError code;
    const char* counter;
  };
  const Case kCases[] = {
      {"action error", R"({"actionError":1})", "", kAXErrorCannotComplete, "errors"},
      {"ignored action", R"({"ignoreAction":1})", "", kAXErrorSuccess, "noops"},
      {"a close that answers a code", "{}", R"(,"closeResult":-25200)", kAXErrorFailure, "errors"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The extra keys bring their own leading comma. The third case yields
    // {"app":"Mail","title":"A","closeResult":-25200}, and the closing text ends the object, the
    // list and the scenario.
    StartSim(std::string(R"({"profile":"sonoma","latency":{"removal":0},"faults":)") + c.faults +
             R"(,"notifications":[{"app":"Mail","title":"A")" + c.notification + "}]}");
    auto n = axtest::Matching(app.get(), axtest::IsNotificationSubrole);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(AXUIElementPerformAction(n[0].get(), kClose), c.code);
    auto state = sim.state();
    // An ignored action is the tricky one: the caller sees success, and only the journal's "noops"
    // and the remaining count show that nothing happened.
    EXPECT_EQ(state["journal"][c.counter], 1);
    EXPECT_EQ(state["journal"]["dismissed"], 0);
    EXPECT_EQ(state["notifications"]["remaining"], 1);
    sim.stop();
  }
}

TEST_F(ClientTest, KillNcRestartsWithNotificationsPresentedAgain) {
  StartSim(
      R"({"profile":"sonoma","restartDelay":0.3,"notifications":[{"app":"Mail","title":"A","count":3}]})");
  auto old = axtest::Matching(app.get(), axtest::IsNotificationSubrole);
  ASSERT_EQ(old.size(), 3u);
  // Taken before the kill, so the measured time includes the whole restart delay.
  auto killedAt = Clock::now();
  ASSERT_TRUE(sim.killNc("KILL"));
  pid_t fresh = 0;
  ASSERT_TRUE(hmtest::WaitFor(
      [&] {
        // The old process may still be listed for a moment, so its number and terminated entries
        // are passed over.
        for (auto& a : HMRunningApplicationsWithBundleIdentifier("com.apple.notificationcenterui"))
          if (a.processIdentifier() != nc && !a.isTerminated()) fresh = a.processIdentifier();
        return fresh > 0;
      },
      0.3 + 3));
  EXPECT_GE(SecondsSince(killedAt), 0.3);
  auto record = HMRunningApplicationWithProcessIdentifier(fresh);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->localizedName(), "Notification Center");
  // The application element is tied to one process, so the restarted one needs a new handle.
  HMElementRef newApp = HMElementRef::adopt(AXUIElementCreateApplication(fresh));
  // The process can be listed before its notifications are up, hence a second wait.
  ASSERT_TRUE(hmtest::WaitFor([&] { return Descriptions(newApp.get()).size() == 3; }, 5));
  CFTypeRef value = nullptr;
  // Handles from the old process stay dead even though the same notifications are shown again, and
  // that includes the application element itself.
  EXPECT_EQ(AXUIElementCopyAttributeValue(old[0].get(), "AXRole", &value), kAXErrorInvalidUIElement);
  EXPECT_EQ(AXUIElementCopyAttributeValue(app.get(), "AXWindows", &value), kAXErrorInvalidUIElement);
  auto state = sim.state();
  EXPECT_EQ(state["ncPid"], fresh);
  EXPECT_EQ(state["restarts"], 1);
  EXPECT_EQ(state["notifications"]["presented"], 3);
}

TEST_F(ClientTest, OverflowHidesUntilARestartAndPresentsAgainInGroups) {
  StartSim(R"({"profile":"tahoe","overflowLimit":8,"representDelay":0.6,"restartDelay":0.1,
      "latency":{"removal":0},
      "notifications":[{"app":"Mail","title":"M","count":12},{"app":"Slack","title":"S","count":2}]})");
  auto state = sim.state();
  // The numbers fit a limit that counts per app: 8 of the 12 Mail notifications and both from
  // Slack make 10, and 4 stay hidden.
  EXPECT_EQ(state["notifications"]["presented"], 10);
  EXPECT_EQ(state["notifications"]["hidden"], 4);
  // A dismiss does not bring a hidden one in.
  auto shown = axtest::Matching(app.get(), axtest::IsNotificationSubrole);
  // The first one shown is dismissed, which leaves 13 in all: 9 presented and 4 hidden.
  ASSERT_EQ(AXUIElementPerformAction(shown[0].get(), kClose), kAXErrorSuccess);
  state = sim.state();
  EXPECT_EQ(state["notifications"]["presented"], 9);
  EXPECT_EQ(state["notifications"]["hidden"], 4);
  ASSERT_TRUE(sim.killNc("TERM"));
  // Collects each count seen while polling, so the step in between can be checked after the wait
  // is over.
  std::set<int> seen;
  ASSERT_TRUE(hmtest::WaitFor(
      [&] {
        auto s = sim.state();
        // Skips the old process and the gap in which none runs, so that counts from before the
        // restart cannot get into the set.
        if (s["ncPid"] == 0 || s["ncPid"] == nc) return false;
        seen.insert(s["notifications"]["presented"].get<int>());
        return s["notifications"]["presented"] == 10;
      },
      10));
  // The polling has to catch the state between two groups. The delay of 0.6 s keeps it there long
  // enough to be seen.
  EXPECT_TRUE(seen.count(5)) << "the first group comes alone";
  // Of the 13 left, 10 are presented again, so 3 are hidden where it was 4 before the restart.
  EXPECT_EQ(sim.state()["notifications"]["hidden"], 3);
}

}  // namespace

namespace {

// One tree with many kinds of outcome: a window with a frame and a close button, one with neither,
// and elements with number, list and boolean values.
const char kCodesTree[] = R"({"windows":[{"id":"w","role":"AXWindow","identifier":"w","closeButton":"b",
    "frame":[10,20,300,100],
    "children":[{"id":"b","role":"AXButton","identifier":"b","value":3},
                {"id":"g","role":"AXGroup","identifier":"g","value":[1,"x"],"rows":["b"]},
                {"id":"t","role":"AXStaticText","identifier":"t","value":true}]},
    {"id":"w2","role":"AXWindow","identifier":"w2"}]})";

// What one attribute's single read gives: its code and its value.
struct SingleRead {
  AXError code;
  // Owns what was read and is empty when the read failed.
  HMTypeRef value;
};

// Keeps the code next to the value, which HMCopyAttribute does not return, so a failed entry of
// the multiple read can be compared by its exact reason.
SingleRead ReadOne(AXUIElementRef element, std::string_view attribute) {
  CFTypeRef value = nullptr;
  AXError code = AXUIElementCopyAttributeValue(element, attribute, &value);
  return {code, HMTypeRef::adopt(value)};
}

}  // namespace

TEST_F(ClientTest, MultipleAttributeReadGivesWhatEachSingleReadGivesInOneRoundTrip) {
  StartSim(kCodesTree);
  auto window = axtest::ByIdentifier(app.get(), "w");
  auto plain = axtest::ByIdentifier(app.get(), "w2");
  auto button = axtest::ByIdentifier(app.get(), "b");
  auto group = axtest::ByIdentifier(app.get(), "g");
  ASSERT_TRUE(window && plain && button && group);
  // Mixes names that succeed, that have no value and that are unsupported on the elements below,
  // so failures fall between successes and a shifted entry would show.
  const std::vector<std::string_view> names = {
      "AXRole", "AXTitle",    "AXFrobnicate", "AXCloseButton",     "AXPosition", "AXSize",      "AXValue",
      "AXRows", "AXChildren", "AXWindows",    "AXVisibleChildren", "AXSubrole",  "AXIdentifier"};
  struct Case {
    const char* name;
    AXUIElementRef element;
  };
  const Case kCases[] = {{"window", window.get()},
                         {"window without frame", plain.get()},
                         {"button", button.get()},
                         {"group with rows", group.get()},
                         {"application", app.get()}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The counters are read right before and after the one call. The single reads further down
    // raise "copyAttribute" themselves, so they must stay outside this pair.
    const auto before = sim.state()["calls"];
    CFArrayRef list = nullptr;
    ASSERT_EQ(AXUIElementCopyMultipleAttributeValues(c.element, names, 0, &list), kAXErrorSuccess);
    // Takes over the list and releases it at the end of the case. The raw pointer stays usable
    // until then.
    HMArrayRef values = HMArrayRef::adopt(list);
    const auto after = sim.state()["calls"];
    EXPECT_EQ(after["copyMultipleAttributes"].get<int>() - before["copyMultipleAttributes"].get<int>(), 1);
    // Unchanged, so the server did not count the 13 names as single reads.
    EXPECT_EQ(after["copyAttribute"], before["copyAttribute"]);
    // The list has one entry per name in the same order, failed ones included, so an index into
    // names is also an index into the list.
    ASSERT_EQ(CFArrayGetCount(list), static_cast<CFIndex>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(std::string(names[i]));
      const SingleRead single = ReadOne(c.element, names[i]);
      CFTypeRef entry = CFArrayGetValueAtIndex(list, static_cast<CFIndex>(i));
      ASSERT_NE(entry, nullptr);
      // For a successful read the entry is the value itself. For a failed one it is an AXValue
      // that wraps the error code, which the checks below unpack.
      if (single.code == kAXErrorSuccess) {
        EXPECT_TRUE(CFEqual(entry, single.value.get()));
        continue;
      }
      ASSERT_EQ(CFGetTypeID(entry), AXValueGetTypeID());
      ASSERT_EQ(AXValueGetType(reinterpret_cast<AXValueRef>(entry)), kAXValueAXErrorType);
      AXError code = 0;
      ASSERT_TRUE(AXValueGetValue(reinterpret_cast<AXValueRef>(entry), kAXValueAXErrorType, &code));
      EXPECT_EQ(code, single.code);
    }
    // The helper applies the single readers' no-value rule to each entry.
    const std::vector<HMTypeRef> helped = HMCopyAttributes(c.element, names);
    ASSERT_EQ(helped.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(std::string(names[i]));
      const HMTypeRef single = HMCopyAttribute(c.element, names[i]);
      // The helper gives an empty reference where the raw list has a wrapped error, so its callers
      // need not know about that wrapping.
      EXPECT_EQ(helped[i].get() != nullptr, single.get() != nullptr);
      if (single) {
        EXPECT_TRUE(CFEqual(helped[i].get(), single.get()));
      }
      // A value converted afterwards must agree with the direct string read, also when both give
      // nothing.
      EXPECT_EQ(HMStringFromValue(helped[i].get()), HMStringAttribute(c.element, names[i]));
    }
  }
}

TEST_F(ClientTest, MultipleAttributeReadCodesForTheWholeCall) {
  StartSim(R"({"profile":"sonoma","latency":{"removal":0},"notifications":[{"app":"Mail","title":"A"}]})");
  auto notifications = axtest::Matching(app.get(), axtest::IsNotificationSubrole);
  ASSERT_EQ(notifications.size(), 1u);
  AXUIElementRef alert = notifications[0].get();
  const std::vector<std::string_view> good = {"AXRole", "AXDescription"};
  // AXRole succeeds, AXTitle has no value and AXFrobnicate is unsupported. Stopping at the first
  // failure therefore gives the no-value code and not the last one.
  const std::vector<std::string_view> failing = {"AXRole", "AXTitle", "AXFrobnicate"};
  const std::vector<std::string_view> none;
  const std::vector<std::string_view> blank = {"AXRole", ""};
  struct Case {
    const char* name;
    // Points to the vectors above, which outlive the table.
    const std::vector<std::string_view>* names;
    uint32_t options;
    AXError code;
  };
  const Case kCases[] = {
      {"every read succeeds, stop on error", &good, kAXCopyMultipleAttributeOptionStopOnError,
       kAXErrorSuccess},
      {"stop on error gives the first failed read's code", &failing,
       kAXCopyMultipleAttributeOptionStopOnError, kAXErrorNoValue},
      {"without the option failures stay in their places", &failing, 0, kAXErrorSuccess},
      {"no names", &none, 0, kAXErrorIllegalArgument},
      {"an empty name", &blank, 0, kAXErrorIllegalArgument},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CFArrayRef list = nullptr;
    EXPECT_EQ(AXUIElementCopyMultipleAttributeValues(alert, *c.names, c.options, &list), c.code);
    HMArrayRef values = HMArrayRef::adopt(list);
    // A call that fails as a whole gives no list, not even the values read before the failure.
    EXPECT_EQ(list != nullptr, c.code == kAXErrorSuccess);
    if (list) {
      EXPECT_EQ(CFArrayGetCount(list), static_cast<CFIndex>(c.names->size()));
    }
  }
  // A removed element fails as a whole, and the helper gives no values.
  ASSERT_EQ(AXUIElementPerformAction(alert, kClose), kAXErrorSuccess);
  ASSERT_TRUE(
      hmtest::WaitFor([&] { return axtest::Matching(app.get(), axtest::IsNotificationSubrole).empty(); }, 5));
  // Starts as success, so the error expected below can only have been set by the helper.
  AXError code = kAXErrorSuccess;
  const std::vector<HMTypeRef> values = HMCopyAttributes(alert, good, 1, &code);
  EXPECT_EQ(code, kAXErrorInvalidUIElement);
  // Even after a total failure there is one empty value per name, so callers can index the result
  // without checking its size.
  ASSERT_EQ(values.size(), good.size());
  for (const HMTypeRef& value : values) EXPECT_FALSE(value);
}
