// The attribute readers and the trust check: every failure is a plain
// no-value.
#include <cmath>

#include <gtest/gtest.h>

#include "logs/StatePaths.h"
#include "tests/ax/AxFixture.h"

namespace {

using axtest::AxFixture;

// The fixture's window holds one child for each kind of input a reader can meet: a zero width or
// height, a position without a size, a number, a flag, a string, a list or no value. Tests look a
// child up by identifier through E and compare what the HM readers return with the JSON below.
// Failure shows as a null rect, NaN, nullopt or an empty list, depending on the reader's return
// type.
class HelpersTest : public AxFixture {
 protected:
  void SetUp() override {
    StartSim(R"({"windows":[{"id":"w","role":"AXWindow","identifier":"w","frame":[0,0,800,600],
      "children":[
        {"id":"tall","identifier":"tall","frame":[5,5,0,20]},
        {"id":"wide","identifier":"wide","frame":[5,5,20,0]},
        {"id":"left","identifier":"left","frame":[-1440.0,25.0,360.0,80.0]},
        {"id":"pos","identifier":"pos","position":[10,10]},
        {"id":"none","identifier":"none"},
        {"id":"three","identifier":"three","value":3},
        {"id":"half","identifier":"half","value":2.5},
        {"id":"tenth","identifier":"tenth","value":0.1},
        {"id":"yes","identifier":"yes","value":true},
        {"id":"text","identifier":"text","value":"hello"},
        {"id":"list","identifier":"list","value":["a","b"]},
        {"id":"acts","identifier":"acts","actions":{"AXPress":"noop","AXClose":"noop","AXRaise":"noop"}}
      ]}]})");
  }
  // The returned reference is borrowed: refs_ owns the element until the test object goes, so
  // callers neither release it nor keep it longer. A missing id is reported but does not stop the
  // test.
  AXUIElementRef E(const char* id) {
    refs_.push_back(axtest::ByIdentifier(app.get(), id));
    EXPECT_TRUE(refs_.back()) << id;
    return refs_.back().get();
  }
  std::vector<HMElementRef> refs_;
};

TEST_F(HelpersTest, FrameNeedsPositionAndAPositiveSize) {
  struct Case {
    const char* id;
    bool null;
    CGRect frame;
  };
  // "tall" has width 0 and "wide" height 0, "pos" has no size and "none" has neither part. "left"
  // shows that only the size must be positive: an x of -1440 is a valid origin.
  const Case kCases[] = {
      {"tall", true, {}},
      {"wide", true, {}},
      {"pos", true, {}},
      {"none", true, {}},
      {"left", false, {{-1440.0, 25.0}, {360.0, 80.0}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    CGRect frame = HMFrameForElement(E(c.id));
    EXPECT_EQ(CGRectIsNull(frame), c.null);
    if (c.null) {
      // The null rect is known by its infinite origin, so a plain zero rect would not pass here.
      EXPECT_TRUE(std::isinf(frame.origin.x));
      EXPECT_EQ(frame.size.width, 0);
      EXPECT_EQ(frame.size.height, 0);
    } else {
      EXPECT_EQ(frame.origin.x, c.frame.origin.x);
      EXPECT_EQ(frame.origin.y, c.frame.origin.y);
      EXPECT_EQ(frame.size.width, c.frame.size.width);
      EXPECT_EQ(frame.size.height, c.frame.size.height);
    }
  }
  CGPoint point = HMPointAttribute(E("pos"), "AXPosition");
  EXPECT_EQ(point.x, 10);
  CGSize size = HMSizeAttribute(E("pos"), "AXSize");
  // NaN compares unequal even to itself, so the missing size has to be tested with isnan and not
  // with EXPECT_EQ.
  EXPECT_TRUE(std::isnan(size.width) && std::isnan(size.height));
  // A size read as a point is the wrong kind of packed value.
  CGPoint wrong = HMPointAttribute(E("left"), "AXSize");
  EXPECT_TRUE(std::isnan(wrong.x) && std::isnan(wrong.y));
}

TEST_F(HelpersTest, StringAttributeTurnsNumbersIntoTextAndNothingElse) {
  struct Case {
    const char* id;
    std::optional<std::string> text;
  };
  // Whole numbers carry no decimals, 0.1 must come out in its short form although a double cannot
  // hold it exactly, and true reads as "1", not "true".
  const Case kCases[] = {
      {"three", "3"},    {"half", "2.5"},        {"tenth", "0.1"},       {"yes", "1"},
      {"text", "hello"}, {"list", std::nullopt}, {"none", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(HMStringAttribute(E(c.id), "AXValue"), c.text);
  }
  // AXChildren exists but holds elements, while the other name is unknown; both give the same
  // nullopt.
  EXPECT_EQ(HMStringAttribute(E("w"), "AXChildren"), std::nullopt);
  EXPECT_EQ(HMStringAttribute(E("w"), "AXNoSuchThing"), std::nullopt);
}

TEST_F(HelpersTest, ActionNamesInTheElementsOrderOrEmpty) {
  // The order is that of the JSON and not alphabetical, so a reader that sorted the names would
  // fail.
  EXPECT_EQ(HMActionNames(E("acts")), (std::vector<std::string>{"AXPress", "AXClose", "AXRaise"}));
  EXPECT_TRUE(HMActionNames(E("none")).empty());
  EXPECT_TRUE(HMActionNames(nullptr).empty());
}

TEST_F(HelpersTest, EveryReaderGivesNoValueToAnUntrustedProcessOrADeadElement) {
  // Both elements are fetched while trust still holds, so the failures below come from the revoked
  // trust and not from a failed lookup.
  AXUIElementRef left = E("left");
  AXUIElementRef acts = E("acts");
  ASSERT_TRUE(sim.trustRevoke(axtest::SelfPath()));
  EXPECT_FALSE(HMIsAccessibilityTrusted(false));
  EXPECT_FALSE(HMCopyAttribute(left, "AXRole"));
  EXPECT_TRUE(CGRectIsNull(HMFrameForElement(left)));
  EXPECT_TRUE(HMActionNames(acts).empty());
  // Trust is granted again before the simulator stops, so the last three checks fail because of
  // the dead server alone. It also shows that the same process sees a change of trust in both
  // directions.
  ASSERT_TRUE(sim.trustGrant(axtest::SelfPath()));
  EXPECT_TRUE(HMIsAccessibilityTrusted(false));
  sim.stop();
  EXPECT_FALSE(HMCopyAttribute(left, "AXRole"));
  EXPECT_EQ(HMStringAttribute(left, "AXRole"), std::nullopt);
  EXPECT_TRUE(CGRectIsNull(HMFrameForElement(left)));
}

// "--request-accessibility" in its own process: exit status, the two log
// lines and the recorded prompt request.
class RequestAccessibilityTest : public ::testing::Test {
 protected:
  // The environment is declared before the simulator, so it is built first and is still there
  // while the simulator is torn down.
  hmtest::ScratchEnv env;
  hmtest::HmSim sim;
};

TEST_F(RequestAccessibilityTest, ExitStatusLogLinesAndPromptRecord) {
  std::string exe = hmtest::PlainExecutable();
  struct Case {
    const char* name;
    bool trusted;
    int exitCode;
  };
  // The untrusted case has to run first: nothing revokes the grant that the second case makes.
  const Case kCases[] = {{"untrusted", false, 1}, {"trusted", true, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.trusted) {
      ASSERT_TRUE(sim.trustGrant(exe));
    }
    auto result = hmtest::RunProcess({exe, "--request-accessibility"});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_EQ(result.out, "");
    std::string flag = c.trusted ? "true" : "false";
    auto status = hmtest::SplitLines(hmtest::ReadFile(HMStatusLogPath()));
    auto diagnostics = hmtest::SplitLines(hmtest::ReadFile(HMDiagnosticsLogPath()));
    // back() on an empty vector is undefined, hence the fatal checks. Only the last line of each
    // log is compared, so lines left by the first round do not matter.
    ASSERT_FALSE(status.empty());
    ASSERT_FALSE(diagnostics.empty());
    EXPECT_NE(status.back().find(" requestAccessibility trusted=" + flag + " pid="), std::string::npos)
        << status.back();
    EXPECT_NE(diagnostics.back().find(" requestAccessibility trusted=" + flag + " prompt=true pid="),
              std::string::npos)
        << diagnostics.back();
  }
  auto list = sim.run({"trust", "list"});
  EXPECT_NE(list.out.find("prompted " + HMCanonicalPath(exe)), std::string::npos) << list.out;
}

}  // namespace
