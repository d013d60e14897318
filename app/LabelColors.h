// The label colours of the settings window's notes and the recorder's
// feedback, in the platform's light and dark forms.
#pragma once

#include <QColor>

class QLabel;

// The platform's secondary label colour, system orange and system green,
// for the application's current appearance.
QColor HMSecondaryLabelColor();
QColor HMSystemOrangeColor();
QColor HMSystemGreenColor();
// Sets the label's text colour.
void HMSetLabelColor(QLabel* label, const QColor& color);
// Gives every label coloured with one of the three colours above that
// colour of the current look (after the application's palette changed).
void HMRecolorLabels();
// The label's text colour.
QColor HMLabelColor(const QLabel* label);
