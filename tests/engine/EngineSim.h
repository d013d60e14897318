// A simulated Notification Center for the engine tests: a scratch
// environment, hmsim started on a scenario, this test process trusted.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ax/AXHelpers.h"
#include "ax/AXRef.h"
#include "engine/DismissRun.h"
#include "engine/NotificationCenterApplication.h"
#include "tests/support/HmSim.h"
#include "tests/support/TestSupport.h"

namespace enginetest {

using nlohmann::json;

class SimCenter {
 public:
  // Starts hmsim with scenario; trusts this process unless told not to.
  explicit SimCenter(const json& scenario, bool trustSelf = true) {
    const std::string path = env_.path("scenario.json");
    hmtest::WriteFile(path, scenario.dump(2));
    auto started = hmtest::RunHmsim({"start", path});
    EXPECT_EQ(started.exitCode, 0) << started.err;
    if (trustSelf) grant(std::filesystem::canonical("/proc/self/exe").string());
  }
  ~SimCenter() { hmtest::RunHmsim({"stop"}); }
  SimCenter(const SimCenter&) = delete;
  SimCenter& operator=(const SimCenter&) = delete;

  void grant(const std::string& path) {
    auto granted = hmtest::RunHmsim({"trust", "grant", path});
    EXPECT_EQ(granted.exitCode, 0) << granted.err;
  }
  json state() const {
    auto r = hmtest::RunHmsim({"state"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return json::parse(r.out, nullptr, false);
  }
  json tree() const {
    auto r = hmtest::RunHmsim({"tree"});
    return json::parse(r.out, nullptr, false);
  }
  // What one run did here: its result and the simulator's state after it.
  struct Run {
    HMDismissResult result;
    json state;
  };
  Run dismissNow() const {
    const HMDismissResult result = HMDismissNotificationsNow();
    return {result, state()};
  }
  int64_t performCalls() const { return state()["calls"]["performAction"].get<int64_t>(); }
  // A fresh root element of the running Notification Center.
  HMElementRef root() const {
    auto nc = HMNotificationCenterApplication();
    if (!nc) return HMElementRef();
    return HMApplicationElement(nc->processIdentifier());
  }
  const hmtest::ScratchEnv& env() const { return env_; }

 private:
  hmtest::ScratchEnv env_;
};

// A notification group at height y, before its actions and children.
inline json NotificationElement(const std::string& id, const std::string& description, double y) {
  return {{"id", id},
          {"role", "AXGroup"},
          {"subrole", "AXNotificationCenterAlert"},
          {"description", description},
          {"frame", {1080, y, 344, 72}},
          {"notification", true}};
}

// An explicit alert of the common shape: a notification group with one text.
inline json AlertElement(const std::string& id, const std::string& description, double y, json actions) {
  json alert = NotificationElement(id, description, y);
  alert["actions"] = std::move(actions);
  alert["children"] = json::array({{{"id", id + "-text"}, {"role", "AXStaticText"}, {"value", description}}});
  return alert;
}

// A scenario of the profile's drawing of notifications, removed a little
// late as on screen; extra's keys are set over these.
inline json ProfileScenario(const std::string& profile, json notifications, json extra = json::object()) {
  json scenario = {{"profile", profile},
                   {"overflowLimit", 100},
                   {"latency", {{"removal", 0.02}}},
                   {"notifications", std::move(notifications)}};
  for (auto& [key, value] : extra.items()) scenario[key] = value;
  return scenario;
}

// A scenario with explicit windows only.
inline json WindowsScenario(json windows, json extra = json::object()) {
  json scenario = {{"profile", "tahoe"}, {"latency", {{"removal", 0.0}}}, {"windows", std::move(windows)}};
  for (auto& [key, value] : extra.items()) scenario[key] = value;
  return scenario;
}

}  // namespace enginetest

#include <deque>

#include "ax/AXHelpers.h"
#include "engine/TargetScan.h"

namespace enginetest {

// The first element, breadth-first over every window, whose "AXDescription" is description.
inline HMElementRef FindByDescription(AXUIElementRef application, const std::string& description) {
  std::deque<HMElementRef> queue;
  for (auto& window : HMNotificationWindows(application)) queue.push_back(window);
  while (!queue.empty()) {
    HMElementRef element = queue.front();
    queue.pop_front();
    if (HMStringAttribute(element.get(), "AXDescription").value_or("") == description) return element;
    for (const auto& item : HMChildQueueItems(element.get(), "")) {
      queue.push_back(HMElementRef::retain(item.element()));
    }
  }
  return HMElementRef();
}

// A target for the element as the scan would press it with "AXPress".
inline HMDismissTarget PressTarget(AXUIElementRef element) {
  return HMDismissTarget(element, "AXPress", HMFrameForElement(element), 70, HMSearchableContext(element),
                         "test");
}

}  // namespace enginetest
