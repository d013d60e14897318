// Scenario files: the simulated system's settings and what it delivers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// A control of the app's own drawn inside its notification: a labelled
// button ("Delete", "Archive") or another kind of control ("AXCheckBox").
struct HMAppControl {
  std::string label;
  std::string role = "AXButton";
};

struct HMScenarioNotification {
  std::string app = "App";
  std::string bundle;  // empty: none given
  std::string title;
  std::string body;
  int64_t count = 1;
  bool stack = false;
  bool alert = false;  // catalina draws alerts and banners apart
  // Its own close control answers this code and leaves it in place.
  std::optional<int> closeResult;
  // Seconds after delivery it leaves by itself, as a banner times out.
  std::optional<double> expireAfter;
  // The app's own controls and custom actions (listed before the system's
  // Close); a press on one is a decoy.
  std::vector<HMAppControl> buttons;
  std::vector<std::string> actions;
  // How a stack shows what it holds: "expanded" (each notification whole),
  // "collapsed" (layers without controls) or "described" (its description
  // states the count).
  std::string stackStyle = "expanded";
};

struct HMScenario {
  std::string profile = "tahoe";
  std::string language = "en";  // the words the profile draws, from the root's table
  int64_t overflowLimit = 20;
  double restartDelay = 0.3;
  double representDelay = 0.1;
  // Notification Center lets SIGTERM from anyone but its supervisor pass:
  // only SIGKILL ends it then.
  bool ignoreSigterm = false;
  // Widgets beside the notifications (weather, calendar, to-do, edit button).
  bool widgets = false;
  double readLatency = 0.0;
  double actionLatency = 0.0;
  double removalLatency = 0.03;
  uint64_t faultSeed = 1;
  double readError = 0.0;
  // Reads fail only once something was pressed: the first scan sees everything.
  bool readErrorAfterPress = false;
  double actionError = 0.0;
  double ignoreAction = 0.0;
  std::vector<HMScenarioNotification> notifications;
  nlohmann::ordered_json windows = nlohmann::ordered_json::array();  // validated element trees
};

// Scenario files larger than this, or whose element trees nest deeper, are
// refused before they are parsed.
inline constexpr size_t kHMScenarioSizeLimit = 16 << 20;
inline constexpr int kHMScenarioTreeDepthLimit = 256;

// Parses and checks a scenario; on bad input returns nullopt with error set
// to "<source>: <field>: <problem>" (a syntax error with its line and column,
// an unknown key by its name). Never throws.
std::optional<HMScenario> HMParseScenario(const std::string& text, const std::string& source,
                                          std::string* error);
// Reads the file first ("<path>: cannot read ..." when it cannot).
std::optional<HMScenario> HMReadScenarioFile(const std::string& path, std::string* error);

// The settings part (everything but notifications and windows), as stored
// for Notification Center to read when it starts.
nlohmann::ordered_json HMScenarioSettingsJson(const HMScenario& scenario);

extern const char* const kHMProfiles[4];
