// Which alerts are Shortcuts-automation banners, in every language the system
// offers: rules built from the system's translation tables, and the match of
// an alert description against them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/LocalizedForms.h"

// One rule: the lower-case forms of the posting app's name, and the
// lower-case texts of which one must occur in the rest of the description.
class HMAutoCloseRule {
 public:
  HMAutoCloseRule(std::unordered_set<std::string> appNames, std::unordered_set<std::string> phrases)
      : appNames_(std::move(appNames)), phrases_(std::move(phrases)) {}

  const std::unordered_set<std::string>& appNames() const { return appNames_; }
  const std::unordered_set<std::string>& phrases() const { return phrases_; }

 private:
  std::unordered_set<std::string> appNames_;
  std::unordered_set<std::string> phrases_;
};

// Rules are shared read-only; the built-in rule is one value for the process.
using HMAutoCloseRuleList = std::vector<std::shared_ptr<const HMAutoCloseRule>>;

inline constexpr const char* kHMShortcutsInfoPlistTable =
    "/System/Applications/Shortcuts.app/Contents/Resources/InfoPlist.loctable";
inline constexpr const char* kHMVoiceShortcutsTable =
    "/System/Library/PrivateFrameworks/VoiceShortcuts.framework/Versions/A/Resources/"
    "Localizable.loctable";

// The built-in Shortcuts rule (built once per process, thread-safe), followed by
// the test rule when testRule is "APP|PHRASE" with both fields non-empty.
HMAutoCloseRuleList HMAutoCloseRules(std::optional<std::string_view> testRule);

// True when the text before the first ", " equals an app form of a rule (after
// lower-casing) and the text after it contains one of that rule's phrases.
bool HMAlertDescriptionMatchesAutoClose(std::string_view description, const HMAutoCloseRuleList& rules);

// The text before the first ", ", or the whole description without one.
std::string_view HMAlertAppPart(std::string_view description);
