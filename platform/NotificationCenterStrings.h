// Notification Center's own strings: where the system keeps their
// translations, their keys, and the same strings in every language the
// system ships, for systems whose table cannot be read.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "platform/TranslationTable.h"

// The bundle identifier Notification Center runs under (and the part a
// desktop's notification server plays).
inline constexpr const char* kHMNotificationCenterBundleIdentifier = "com.apple.notificationcenterui";

inline constexpr const char* kHMNotificationCenterTable =
    "/System/Library/CoreServices/NotificationCenter.app/Contents/Resources/Localizable.loctable";

// The keys, which are also the English strings.
inline constexpr std::string_view kHMKeyNotificationCenter = "Notification Center";
inline constexpr std::string_view kHMKeyClose = "Close";
inline constexpr std::string_view kHMKeyClearAll = "Clear All";
inline constexpr std::string_view kHMKeyShowDetails = "Show Details";
inline constexpr std::string_view kHMKeyOptions = "Options";
inline constexpr std::string_view kHMKeyReply = "Reply";
inline constexpr std::string_view kHMKeyOpen = "Open";

inline constexpr std::array<std::string_view, 7> kHMNotificationCenterKeys = {kHMKeyNotificationCenter,
                                                                              kHMKeyClose,
                                                                              kHMKeyClearAll,
                                                                              kHMKeyShowDetails,
                                                                              kHMKeyOptions,
                                                                              kHMKeyReply,
                                                                              kHMKeyOpen};

// One language's strings, in the order of kHMNotificationCenterKeys.
struct HMNotificationCenterStrings {
  std::string_view language;
  std::array<std::string_view, 7> strings;

  // The string for one of the keys, or the key itself for any other text.
  std::string_view text(std::string_view key) const;
};

// Every language the system ships, one row each, identifiers as the
// system's tables write them ("de", "pt_BR", "zh_HK").
std::span<const HMNotificationCenterStrings> HMBuiltInNotificationCenterStrings();

// The row for a language identifier ("pt-BR" and "pt_BR" alike, "de-CH"
// falling back to "de"), or null.
const HMNotificationCenterStrings* HMBuiltInNotificationCenterLanguage(std::string_view language);

// The built-in rows as a translation table, as the system's file holds them.
HMTranslationTable HMBuiltInNotificationCenterTable();
