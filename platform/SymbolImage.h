// Our own drawings of the few system symbols the application uses, as
// template images: one colour on a transparent ground, tinted by the caller
// for the desktop's light or dark look.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

// "bell.slash" or "exclamationmark.triangle" in a square of pixelSize; a null
// image for any other name.
QImage HMSymbolImage(const QString& name, int pixelSize, const QColor& color);

// Remembers the desktop's palette before the application overrides its own
// (call once, right after the application object exists).
void HMRememberDesktopPalette();
// True when the desktop draws dark (GTK_THEME "...:dark", or a dark window
// colour in the remembered palette).
bool HMDesktopPrefersDark();
// The colour a template image takes on the desktop's panel: light on a dark
// panel. The panel is sampled around the icon's screen rectangle when the
// platform can read the screen (X11); otherwise the desktop's look decides.
QColor HMTemplateTintColor(const QRect& iconGeometry = QRect());
