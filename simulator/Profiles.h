// How each generation of macOS lays out delivered notifications in
// Notification Center's tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "simulator/ProfileWords.h"
#include "simulator/Scenario.h"
#include "simulator/Tree.h"

struct HMStoredNotification {
  uint64_t uid = 0;
  std::string app, bundle, title, body, identifier;
  bool stack = false;
  bool alert = false;
  std::optional<int> closeResult;  // what its own close control answers instead of dismissing
  double expiresAt = 0;  // wall-clock seconds when it leaves by itself; 0: never
  std::vector<HMAppControl> buttons;  // the app's own controls inside it
  std::vector<std::string> actions;   // the app's own custom actions, before the system's Close
  std::string stackStyle = "expanded";

  nlohmann::ordered_json toJson() const;
  static HMStoredNotification fromJson(const nlohmann::ordered_json& json);
};

struct HMTreeEvent {
  uint64_t handle;
  std::string name;
};
using HMTreeEvents = std::vector<HMTreeEvent>;

// The full form the platform gives custom action names.
std::string HMCustomActionName(const std::string& name);

// Draws one notification as the profile lays it out (creating the windows and
// groups it needs) and returns its notification element.
// Titles, descriptions and action names come from words.
HMElement* HMPresentNotification(HMTree& tree, const std::string& profile, const HMProfileWords& words,
                                 const HMStoredNotification& notification, HMTreeEvents& events);

// Draws Notification Center's widgets (weather, calendar, to-do, the edit
// button) as a window of their own beside the notifications; every press on
// them is a decoy.
void HMPresentWidgets(HMTree& tree, const HMProfileWords& words, HMTreeEvents& events);

// Takes element out of the tree with its events, then the profile containers
// and app headings that are left without notifications.
void HMRemoveWithPruning(HMTree& tree, HMElement* element, HMTreeEvents& events);

// Notification elements in the subtree (the element itself included).
int HMCountNotifications(HMElement& element, bool includeDismissing);
