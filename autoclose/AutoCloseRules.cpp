/*
 * Builds the list of auto-close rules and tests alert descriptions against it. A description is
 * cut at its first separator into app name and remaining text, and both are lower-cased before
 * they are compared with a rule's sets.
 */
#include "autoclose/AutoCloseRules.h"

#include <mutex>

#include "engine/TextMatching.h"

namespace {

std::shared_ptr<const HMAutoCloseRule> shortcutsRule() {
  static std::once_flag once;
  static std::shared_ptr<const HMAutoCloseRule> rule;
  std::call_once(once, [] {
    rule = std::make_shared<const HMAutoCloseRule>(
        HMLocalizedForms(kHMShortcutsInfoPlistTable, "CFBundleDisplayName", "Shortcuts"),
        HMLocalizedForms(kHMVoiceShortcutsTable, "Running your automation", "Running your automation"));
  });
  return rule;
}

constexpr std::string_view kSeparator = ", ";

}  // namespace

HMAutoCloseRuleList HMAutoCloseRules(std::optional<std::string_view> testRule) {
  HMAutoCloseRuleList rules{shortcutsRule()};
  if (testRule) {
    size_t bar = testRule->find('|');
    // A second bar rejects the text: "App|Done" adds a rule of "app" and "done", while "a|b|c",
    // "|b" and "a|" add none.
    bool twoFields = bar != std::string_view::npos && testRule->find('|', bar + 1) == std::string_view::npos;
    if (twoFields && bar > 0 && bar + 1 < testRule->size()) {
      rules.push_back(std::make_shared<const HMAutoCloseRule>(
          std::unordered_set<std::string>{HMLowercase(testRule->substr(0, bar))},
          std::unordered_set<std::string>{HMLowercase(testRule->substr(bar + 1))}));
    }
  }
  return rules;
}

std::string_view HMAlertAppPart(std::string_view description) {
  size_t split = description.find(kSeparator);
  return split == std::string_view::npos ? description : description.substr(0, split);
}

bool HMAlertDescriptionMatchesAutoClose(std::string_view description, const HMAutoCloseRuleList& rules) {
  size_t split = description.find(kSeparator);
  if (split == std::string_view::npos) return false;
  std::string app = HMLowercase(description.substr(0, split));
  // Later separators stay in the body: "App, Hi, there" gives "app" and "hi, there".
  std::string body = HMLowercase(description.substr(split + kSeparator.size()));
  for (const auto& rule : rules) {
    // The app name must match in full, while a phrase may occur anywhere in the body; a null rule
    // is skipped.
    if (!rule || !rule->appNames().count(app)) continue;
    for (const std::string& phrase : rule->phrases()) {
      if (body.find(phrase) != std::string::npos) return true;
    }
  }
  return false;
}
