// The X11 hot keys against a private Xvfb, pressed with xdotool.
#include <gtest/gtest.h>

#include <vector>

#include "platform/RunLoop.h"
#include "platform/HotKey.h"
#include "tests/app/settings/XDisplay.h"

namespace {

using hmtest::KeyGrabber;
using hmtest::RunProcess;
using hmtest::XvfbServer;

// The signature and id come back in the event, which is how a test tells that its own registration
// was delivered.
constexpr EventHotKeyID kOurs{0x484D686B, 1};
constexpr uint32_t kControlOptionCommand = controlKey | optionKey | cmdKey;
// This key code is the key xdotool calls "n"; the two names must stay in step, as the tests
// register one and press the other.
constexpr uint32_t kKeyN = 45;

// Filled by the handler while the main loop is served and emptied in SetUp, so counts are per test
// and grow with each press in it.
std::vector<EventHotKeyID> presses;

// An event without a readable identifier is left unhandled and not recorded, so a malformed event
// shows up as a missing press.
OSStatus recordPress(EventHandlerCallRef, EventRef event, void*) {
  EventHotKeyID id{0, 0};
  if (GetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, nullptr, sizeof id, nullptr,
                        &id) != noErr) {
    return eventNotHandledErr;
  }
  presses.push_back(id);
  return noErr;
}

// The handler outlives the single test, so a second installation could record one press twice. The
// flag is set only after the ASSERT, which returns from this function on failure, so the next test
// tries again.
void installOnce() {
  static bool installed = false;
  if (installed) return;
  const EventTypeSpec type{kEventClassKeyboard, kEventHotKeyPressed};
  ASSERT_EQ(InstallEventHandler(GetApplicationEventTarget(), recordPress, 1, &type, nullptr, nullptr), noErr);
  installed = true;
}

// Presses keys with xdotool, then serves the main loop until a press arrives
// or the time is up.
size_t pressAndServe(const std::vector<std::string>& keys, size_t expected) {
  std::vector<std::string> argv{"/usr/bin/xdotool"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  EXPECT_EQ(RunProcess(argv, 20).exitCode, 0);
  // The expected number is a running total for the test. Reaching it ends the wait early;
  // otherwise 40 rounds of 0.05 seconds, about two seconds, pass before the lack of a press is
  // taken as the result.
  for (int i = 0; i < 40 && presses.size() < expected; ++i) {
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05);
  }
  return presses.size();
}

class HotKeyTest : public ::testing::Test {
 protected:
  // The server is a member and so is already running here, a new one for each test; grabs left by
  // one test cannot reach the next.
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    installOnce();
    presses.clear();
  }
  XvfbServer server_;
};

TEST_F(HotKeyTest, RegisteredCombinationIsDeliveredWithItsIdentifier) {
  EventHotKeyRef ref = nullptr;
  ASSERT_EQ(RegisterEventHotKey(kKeyN, kControlOptionCommand, kOurs, GetApplicationEventTarget(), 0, &ref),
            noErr);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(pressAndServe({"key", "ctrl+alt+super+n"}, 1), 1u);
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(presses[0].signature, kOurs.signature);
  EXPECT_EQ(presses[0].id, kOurs.id);

  // Other modifiers do not match; NumLock on does.
  EXPECT_EQ(pressAndServe({"key", "ctrl+alt+n"}, 2), 1u);
  // The second Num_Lock switches the lock off again, so the following press is made without it.
  EXPECT_EQ(pressAndServe({"key", "Num_Lock", "key", "ctrl+alt+super+n", "key", "Num_Lock"}, 2), 2u);

  EXPECT_EQ(UnregisterEventHotKey(ref), noErr);
  EXPECT_EQ(pressAndServe({"key", "ctrl+alt+super+n"}, 3), 2u) << "no press after unregistering";
  // The reference is stale after the first call, and using it again is answered with an error
  // code.
  EXPECT_EQ(UnregisterEventHotKey(ref), eventHotKeyInvalidErr);
}

TEST_F(HotKeyTest, CombinationHeldByAnotherClientFails) {
  // control, mod1 and mod4 are the X names for the control, option and command modifiers
  // registered below, so both clients want the same grab.
  KeyGrabber other("n", "control+mod1+mod4");
  ASSERT_TRUE(other.ok());
  EventHotKeyRef ref = nullptr;
  EXPECT_EQ(RegisterEventHotKey(kKeyN, kControlOptionCommand, kOurs, GetApplicationEventTarget(), 0, &ref),
            eventHotKeyExistsErr);
  EXPECT_EQ(ref, nullptr);
  // Another combination of the same key is free.
  ASSERT_EQ(RegisterEventHotKey(kKeyN, controlKey | shiftKey, kOurs, GetApplicationEventTarget(), 0, &ref),
            noErr);
  EXPECT_EQ(UnregisterEventHotKey(ref), noErr);
}

// X lets one client grab the same key again without an error, so this refusal has to come from the
// registration's own records. Registering once more after the release shows that the record is
// cleared too.
TEST_F(HotKeyTest, SameCombinationTwiceInOneProcessFails) {
  EventHotKeyRef first = nullptr;
  EventHotKeyRef second = nullptr;
  ASSERT_EQ(RegisterEventHotKey(96, 0, kOurs, GetApplicationEventTarget(), 0, &first), noErr);
  EXPECT_EQ(RegisterEventHotKey(96, 0, kOurs, GetApplicationEventTarget(), 0, &second), eventHotKeyExistsErr);
  EXPECT_EQ(UnregisterEventHotKey(first), noErr);
  ASSERT_EQ(RegisterEventHotKey(96, 0, kOurs, GetApplicationEventTarget(), 0, &second), noErr);
  EXPECT_EQ(UnregisterEventHotKey(second), noErr);
}

TEST_F(HotKeyTest, KeyWithoutAnXKeyIsInvalid) {
  EventHotKeyRef ref = nullptr;
  // One code inside the usual range and one far outside it: both are refused as invalid, not as
  // taken, and the reference stays null.
  EXPECT_EQ(RegisterEventHotKey(52, cmdKey, kOurs, GetApplicationEventTarget(), 0, &ref),
            eventHotKeyInvalidErr);
  EXPECT_EQ(RegisterEventHotKey(0xFFFF, cmdKey, kOurs, GetApplicationEventTarget(), 0, &ref),
            eventHotKeyInvalidErr);
  EXPECT_EQ(ref, nullptr);
}

// The event is built by hand, so this test needs neither a display nor the fixture.
TEST(HotKeyEvent, ParameterIsTheDirectObjectOnly) {
  HMEvent event;
  event.eventClass = kEventClassKeyboard;
  event.eventKind = kEventHotKeyPressed;
  EventHotKeyID id{0, 0};
  // The event has no identifier yet, which must be reported instead of handing out the zeros of an
  // empty one. The size 8 is that of the two 32-bit fields.
  EXPECT_EQ(GetEventParameter(&event, kEventParamDirectObject, typeEventHotKeyID, nullptr, 8, nullptr, &id),
            eventParameterNotFoundErr);
  event.hasHotKeyID = true;
  event.hotKeyID = {0x41424344, 2};
  EXPECT_EQ(GetEventParameter(&event, kEventParamDirectObject, typeEventHotKeyID, nullptr, 8, nullptr, &id),
            noErr);
  EXPECT_EQ(id.signature, 0x41424344u);
  EXPECT_EQ(id.id, 2u);
  // The identifier is present now, so this failure is due to the parameter name alone.
  EXPECT_EQ(GetEventParameter(&event, 0x31323334, typeEventHotKeyID, nullptr, 8, nullptr, &id),
            eventParameterNotFoundErr);
  EXPECT_EQ(GetEventParameter(nullptr, kEventParamDirectObject, typeEventHotKeyID, nullptr, 8, nullptr, &id),
            eventParameterNotFoundErr);
}

}  // namespace
