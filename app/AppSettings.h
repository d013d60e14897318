// The application's settings in one place: the user-defaults keys with their
// types, and the program settings (addresses, time-outs) with their defaults.
//
// Test seams (each read from the environment at the moment of use):
//   HM_UPDATE_FEED_URL       another feed address; ignored unless it starts with "https://"
//   HM_UPDATE_TIMEOUT_MS     a shorter transfer time-out for the update request
//   HM_UPDATE_EXTRA_CA_FILE  a PEM file of one more trusted CA (local test servers)
//   HM_ALERT_AUTO_ANSWER     answers the update alert with button 1 or 2 instead of
//                            showing it, after logging its texts ("alert ..." line)
//   HM_SNAPSHOT_DELAY_MS     another wait before "--snapshot-windows" takes its pictures
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hm_settings {

// User defaults.
inline constexpr const char* kHotKeyCode = "HMHotKeyCode";
inline constexpr const char* kHotKeyModifiers = "HMHotKeyModifiers";
inline constexpr const char* kHotKeyKeyLabel = "HMHotKeyKeyLabel";
inline constexpr const char* kAutoCloseAutomationBanners = "HMAutoCloseAutomationBanners";

// Program settings: their defaults.
inline constexpr const char* kUpdateFeedURL = "https://updates.hollowmere.org/tarnwick/latest.json";
inline constexpr const char* kDownloadURL = "https://updates.hollowmere.org/tarnwick/download";
inline constexpr const char* kProductPageURL = "https://hollowmere.org";
inline constexpr int64_t kUpdateTimeoutMilliseconds = 15000;
inline constexpr int kSnapshotDelayMilliseconds = 1500;

}  // namespace hm_settings

// The feed address: the default, or HM_UPDATE_FEED_URL when it is https.
std::string TRNUpdateFeedURL();
std::string TRNDownloadURL();
std::string TRNProductPageURL();
// The request's transfer time-out: 15 s, or HM_UPDATE_TIMEOUT_MS when positive.
int64_t TRNUpdateTimeoutMilliseconds();
// The extra CA file for tests, when HM_UPDATE_EXTRA_CA_FILE names one.
std::optional<std::string> TRNUpdateExtraCAFile();
// 1 or 2 when HM_ALERT_AUTO_ANSWER asks for that button, else nullopt.
std::optional<int> HMAlertAutoAnswer();
// The wait before the window snapshot: 1.5 s, or HM_SNAPSHOT_DELAY_MS when
// it is a number of zero or more.
int HMSnapshotDelayMilliseconds();
