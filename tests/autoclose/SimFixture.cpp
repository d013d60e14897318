/*
 * Finds elements of the simulated Notification Center, cuts messages out of the status log and
 * builds the JSON scenarios that startSim feeds to hmsim. Lookups walk the live tree anew on each
 * call, so they show its state at that moment. Alert results go into the elements list of
 * WindowScenario, which wraps them in a single window.
 */
#include "tests/autoclose/SimFixture.h"

#include <deque>

#include "ax/AXHelpers.h"
#include "engine/TargetScan.h"

namespace actest {

std::map<std::string, HMElementRef> SimFixture::elementsByIdentifier() {
  std::map<std::string, HMElementRef> found;
  HMElementRef app = application();
  std::deque<HMElementRef> queue;
  for (auto& window : HMNotificationWindows(app.get())) queue.push_back(window);
  while (!queue.empty()) {
    HMElementRef element = queue.front();
    queue.pop_front();
    std::string identifier = HMStringAttribute(element.get(), "AXIdentifier").value_or("");
    // emplace keeps the element found first, so a duplicate identifier resolves to the one nearest
    // the windows.
    if (!identifier.empty()) found.emplace(identifier, element);
    for (const auto& item : HMChildQueueItems(element.get(), "")) {
      // Retained because the item list is gone after this loop while the queue lives on.
      queue.push_back(HMElementRef::retain(item.element()));
    }
  }
  return found;
}

HMElementRef SimFixture::find(const std::string& identifier) {
  auto all = elementsByIdentifier();
  auto it = all.find(identifier);
  if (it != all.end()) return it->second;
  // Marks the test failed but lets it run on, so the caller gets an empty reference.
  ADD_FAILURE() << "no element " << identifier;
  return HMElementRef();
}

std::vector<std::string> SimFixture::statusMessages(const std::string& text) {
  std::vector<std::string> messages;
  for (const std::string& line : plainStatusLog()) {
    // "yyyy-MM-dd HH:mm:ss.SSS +zzzz message": the message follows the third blank.
    size_t at = 0;
    // With the full stamp the blanks sit at 10, 23 and 29, so the message starts at 30. A line
    // with fewer than three blanks ends at npos and is skipped.
    for (int blanks = 0; blanks < 3 && at != std::string::npos; ++blanks) at = line.find(' ', at + 1);
    if (at != std::string::npos && line.find(text) != std::string::npos)
      messages.push_back(line.substr(at + 1));
  }
  return messages;
}

json Alert(const std::string& id, const std::string& description, json actions, const std::string& subrole) {
  json alert = {{"id", id},
                {"identifier", id},
                {"role", "AXGroup"},
                {"subrole", subrole},
                {"description", description},
                {"frame", {1080, 35, 344, 72}},
                {"notification", true}};
  // An empty or null list leaves the key out altogether instead of writing an empty one.
  if (!actions.empty()) alert["actions"] = std::move(actions);
  return alert;
}

// The extra pair of braces around the window object makes "windows" a list with one entry.
json WindowScenario(json elements) {
  return {{"profile", "sonoma"},
          {"latency", {{"removal", 0.0}}},
          {"windows",
           {{{"id", "w"},
             {"identifier", "w"},
             {"role", "AXWindow"},
             {"frame", {1064, 25, 376, 875}},
             {"children", std::move(elements)}}}}};
}

}  // namespace actest
