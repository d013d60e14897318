// The Accessibility page of System Settings.
#pragma once

// The two addresses of the Accessibility list, tried in this order.
inline constexpr const char* kHMAccessibilitySettingsURLs[] = {
    "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Accessibility",
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility",
};

// Opens the first address the workspace accepts and logs
// "openAccessibilitySettings opened=<url>"; true then. Logs "opened=none"
// and gives false when neither was accepted.
bool HMOpenAccessibilitySettingsPane();
