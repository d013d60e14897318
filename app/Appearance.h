// The application-wide dark appearance: every window of the program draws
// dark, whatever the desktop's setting.
#pragma once

#include <QFont>
#include <QPalette>

#include <cstdint>
#include <optional>

// The dark palette, modelled on the platform's dark window colours.
QPalette HMDarkPalette();
// Fusion style and the dark palette for the whole application.
void HMApplyDarkAppearance();
// The desktop's light or dark preference as its settings portal
// (org.freedesktop.portal.Settings) tells it: "color-scheme" of
// "org.freedesktop.appearance", 1 prefers dark, 2 prefers light, 0 no
// preference. None when no portal answers on the session bus.
std::optional<uint32_t> HMPortalColorScheme();
// The look at launch: dark with "--appearance-dark" or when the portal
// prefers dark; afterwards the look follows the portal's changes (unless
// "--appearance-dark" fixed it). Logs "appearance dark=... source=...".
void HMApplyLaunchAppearance(bool darkOption);
// The application's own light look (the style and palette it started with).
void HMApplyLightAppearance();
// True when the application's own palette is dark.
bool HMApplicationDrawsDark();
// The platform's default control font, its 13 pt system font: buttons and
// check boxes of both windows use it beside their 12 to 15 pt labels.
QFont HMControlFont();
