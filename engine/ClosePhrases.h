// The system's own close and clear phrases ("Close", "Clear All" in every
// language, a desktop server's description of its close control). A control
// or action is the system's close control only when its name is one of them,
// not when its name merely contains one ("Close Issue" is the app's own).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/NotificationCenterStrings.h"
#include "platform/TranslationTable.h"

class HMClosePhrases {
 public:
  HMClosePhrases() = default;
  explicit HMClosePhrases(const std::vector<std::string>& phrases);

  // True when text, case, spacing, punctuation and an ellipsis aside, is one
  // of the phrases alone, or one together with appName as group controls
  // name it ("Clear all Mail notifications", "Mail – Clear All").
  bool matches(std::string_view text, std::string_view appName = {}) const;
  // The same for an action: a custom action by the name it shows ("Close" of
  // "Name:Close\nTarget:0x0\nSelector:(null)"), a standard one without its
  // "AX" ("AXDismiss").
  bool matchesAction(std::string_view action, std::string_view appName = {}) const;
  size_t size() const { return phrases_.size(); }

 private:
  bool matchesNormalized(const std::string& text, const std::string& appName) const;
  std::unordered_set<std::string> phrases_;
};

// Lower case, every run of white space, punctuation and ellipses one blank,
// none at the ends.
std::string HMNormalizedPhrase(std::string_view text);
// The name an action shows: "Close" of a custom action's full form, "Dismiss"
// of "AXDismiss", anything else as it is.
std::string HMActionShownName(std::string_view action);

// The English phrases, the table's (null: none could be read) and the built-in
// rows' forms of "Close" and "Clear All", and the phrases of the system's own
// notification server.
HMClosePhrases HMBuildClosePhrases(const HMTranslationTable* table,
                                   std::span<const HMNotificationCenterStrings> builtIn,
                                   const std::vector<std::string>& serverPhrases = {});

// The process's phrases: the system's table (inside the simulated root first),
// every built-in row and the system server's close phrases. Built once.
const HMClosePhrases& HMSystemClosePhrases();
