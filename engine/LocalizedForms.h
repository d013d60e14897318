// The forms one text takes in every language of a system translation table.
#pragma once

#include <optional>
#include <string>
#include <unordered_set>

#include "platform/NotificationCenterStrings.h"
#include "platform/NotificationHost.h"
#include "platform/SystemFiles.h"
#include "platform/TranslationTable.h"

// The lower-cased fallback plus, for every language dictionary of the table at
// path (XML or binary property list), its non-empty string for key, lower-cased.
// An unreadable file or a top level that is not a dictionary gives just the
// fallback. A system path is looked up inside the simulated system's root first.
std::unordered_set<std::string> HMLocalizedForms(const std::string& path, const std::string& key,
                                                 const std::string& fallback);

// The same over a table already read; null (an unreadable table) gives just
// the fallback.
std::unordered_set<std::string> HMLocalizedForms(const HMTranslationTable* table, const std::string& key,
                                                 const std::string& fallback);

// What build (table or null, built-in rows, server words) makes of this
// system's sources: Notification Center's table, read now, the built-in rows
// and the notification server's own close words.
template <typename Build>
auto HMBuildFromSystemWords(Build build) {
  const std::optional<HMTranslationTable> table =
      HMReadTranslationTable(HMSystemFilePath(kHMNotificationCenterTable));
  return build(table ? &*table : nullptr, HMBuiltInNotificationCenterStrings(), HMSystemCloseWords());
}
