// The Accessibility page of System Settings, and the setup window's words
// for the system in use.
#pragma once

#include <QString>

// The two addresses of the Accessibility list, tried in this order.
inline constexpr const char* kHMAccessibilitySettingsURLs[] = {
    "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Accessibility",
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility",
};

// Opens the first address the workspace accepts and logs
// "openAccessibilitySettings opened=<url>"; true then. Logs "opened=none"
// and gives false when neither was accepted.
bool HMOpenAccessibilitySettingsPane();

// What the setup window says: about System Settings' Accessibility list on
// the simulated system, about the desktop's assistive-technologies switch
// (which has no page to open) on the desktop.
struct HMSetupTexts {
  QString body;
  QString steps;
  QString hint;
  QString waiting;        // the status line until accessibility is on
  QString waitingButton;  // the primary button until then
};
HMSetupTexts HMSetupWindowTexts(const QString& displayName, bool desktop);
