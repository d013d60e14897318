// The application-wide dark appearance: every window of the program draws
// dark, whatever the desktop's setting.
#pragma once

#include <QFont>
#include <QPalette>

// The dark palette, modelled on the platform's dark window colours.
QPalette HMDarkPalette();
// Fusion style and the dark palette for the whole application.
void HMApplyDarkAppearance();
// True when the application's own palette is dark.
bool HMApplicationDrawsDark();
// The platform's default control font, its 13 pt system font: buttons and
// check boxes of both windows use it beside their 12 to 15 pt labels.
QFont HMControlFont();
