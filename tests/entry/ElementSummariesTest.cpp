// The element summaries and the event line of the observation mode, over
// explicit elements of the simulated Notification Center.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <regex>

#include "ax/AXHelpers.h"
#include "engine/TargetScan.h"
#include "entry/DiagnosticModes.h"
#include "entry/ElementSummaries.h"
#include "tests/autoclose/SimFixture.h"

namespace {

using actest::json;

TEST(FrameSummary, NullAndOneDecimal) {
  struct Case {
    const char* name;
    CGRect frame;
    const char* text;
  };
  const Case kCases[] = {
      {"null rectangle", CGRectNull, "null"},
      {"left screen", {{-1440.0, 25.0}, {360.0, 80.0}}, "(-1440.0,25.0,360.0,80.0)"},
      {"rounded to one decimal", {{12.34, -0.06}, {100.0, 0.5}}, "(12.3,-0.1,100.0,0.5)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMFrameSummary(c.frame), c.text);
  }
}

json button(const std::string& id, json extra) {
  json b = {{"id", id}, {"identifier", id}, {"role", "AXButton"}};
  for (auto& [key, value] : extra.items()) b[key] = value;
  return b;
}

class ElementSummariesTest : public actest::SimFixture {
 protected:
  void SetUp() override {
    json alert = {{"id", "alert"},
                  {"identifier", "alert"},
                  {"role", "AXGroup"},
                  {"subrole", "AXNotificationCenterAlert"},
                  {"description", "Mail, Lunch"},
                  {"frame", {-1440.0, 25.0, 360.0, 80.0}},
                  {"actions", {{"AXPress", "open"}, {"AXClose", "dismiss"}}},
                  {"closeButton", "alert-close"},
                  {"cancelButton", "alert-cancel"},
                  {"children",
                   {button("alert-close", {{"description", "Close"},
                                           {"frame", {-1100.0, 30.0, 16.0, 16.0}},
                                           {"actions", {{"AXPress", "dismiss"}}}}),
                    button("alert-cancel", json::object())}}};
    json elements = {
        alert,
        {{"id", "plain"}, {"identifier", "plain"}, {"role", "AXGroup"}},
        {{"id", "zero-width"},
         {"identifier", "zero-width"},
         {"role", "AXGroup"},
         {"frame", {10.0, 10.0, 0.0, 20.0}}},
        {{"id", "holder"}, {"identifier", "holder"}, {"role", "AXGroup"}, {"children", {{{"id", "bare"}}}}},
    };
    startSim(actest::WindowScenario(elements));
    elements_ = elementsByIdentifier();
  }
  AXUIElementRef element(const std::string& id) { return elements_.at(id).get(); }
  // The only child of "holder": an element without any text.
  HMElementRef bare() {
    auto children = HMChildQueueItems(element("holder"), "");
    return children.empty() ? HMElementRef() : HMElementRef::retain(children[0].element());
  }
  std::map<std::string, HMElementRef> elements_;
};

TEST_F(ElementSummariesTest, DebugSummaryOfEachKindOfElement) {
  HMElementRef bareElement = bare();
  ASSERT_TRUE(bareElement);
  struct Case {
    const char* name;
    AXUIElementRef element;
    const char* summary;
  };
  const Case kCases[] = {
      {"alert with buttons", element("alert"),
       "role=AXGroup subrole=AXNotificationCenterAlert frame=(-1440.0,25.0,360.0,80.0) "
       "actions=AXPress,AXClose context=axgroup axnotificationcenteralert mail, lunch alert "
       "closeButton=context=axbutton close alert-close actions=AXPress "
       "frame=(-1100.0,30.0,16.0,16.0) "
       "cancelButton=context=axbutton alert-cancel actions=(none) frame=null defaultButton=none"},
      {"no subrole, frame or actions", element("plain"),
       "role=AXGroup subrole=(none) frame=null actions=(none) context=axgroup plain "
       "closeButton=none cancelButton=none defaultButton=none"},
      {"zero width", element("zero-width"),
       "role=AXGroup subrole=(none) frame=null actions=(none) context=axgroup zero-width "
       "closeButton=none cancelButton=none defaultButton=none"},
      {"no text at all", bareElement.get(),
       "role=(none) subrole=(none) frame=null actions=(none) context=(empty) "
       "closeButton=none cancelButton=none defaultButton=none"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMElementDebugSummary(c.element), c.summary);
  }
}

TEST_F(ElementSummariesTest, ButtonSummaryIsNoneWithoutAnElement) {
  struct Case {
    const char* name;
    const char* attribute;
    const char* summary;
  };
  const Case kCases[] = {
      {"close button", "AXCloseButton",
       "context=axbutton close alert-close actions=AXPress frame=(-1100.0,30.0,16.0,16.0)"},
      {"missing", "AXDefaultButton", "none"},
      {"text value", "AXDescription", "none"},
      {"list of elements", "AXChildren", "none"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMAttributeButtonSummary(element("alert"), c.attribute), c.summary);
  }
}

// ---- the event line ----

class EventLineTest : public actest::SimFixture {};

TEST_F(EventLineTest, DescriptionIsCutAt120CodeUnits) {
  const std::string ascii120(120, 'a');
  struct Case {
    const char* name;
    std::string description;  // empty: none
    std::string shown;
  };
  const Case kCases[] = {
      {"none", "", ""},
      {"short", "Mail, Lunch", "Mail, Lunch"},
      {"exactly 120", ascii120, ascii120},
      {"121 cut to 120", ascii120 + "b", ascii120},
      // Each ä is one code unit, each emoji two: a pair across the cut stays out whole.
      {"two-byte letters",
       std::string(60, 'x') +
           [] {
             std::string s;
             for (int i = 0; i < 70; ++i) s += "ä";
             return s;
           }(),
       std::string(60, 'x') +
           [] {
             std::string s;
             for (int i = 0; i < 60; ++i) s += "ä";
             return s;
           }()},
      {"surrogate pair across the cut", std::string(119, 'y') + "\U0001F600z", std::string(119, 'y')},
  };
  json elements = json::array();
  int index = 0;
  for (const Case& c : kCases) {
    json e = {{"id", "e" + std::to_string(index)},
              {"identifier", "e" + std::to_string(index)},
              {"role", "AXGroup"}};
    if (!c.description.empty()) e["description"] = c.description;
    elements.push_back(e);
    ++index;
  }
  startSim(actest::WindowScenario(elements));
  auto found = elementsByIdentifier();
  HMRef<CFStringRef> name = HMRef<CFStringRef>::adopt(CFStringCreateWithUTF8("AXLayoutChanged"));

  index = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    AXUIElementRef e = found.at("e" + std::to_string(index++)).get();
    testing::internal::CaptureStdout();
    HMObserveProbeCallback(nullptr, e, name.get(), nullptr);
    const std::string line = testing::internal::GetCapturedStdout();

    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(^(\d+\.\d{3}) AXLayoutChanged (.*) desc=(.*)\n$)")))
        << line;
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_LT(std::fabs(std::stod(m[1]) - now), 60.0);
    EXPECT_EQ(m[2].str(), HMElementDebugSummary(e));
    EXPECT_EQ(m[3].str(), c.shown);
  }
}

}  // namespace
