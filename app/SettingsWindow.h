// Colours of the settings window's notes and the recorder's feedback, in the
// platform's light and dark forms.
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
// The label's text colour.
QColor HMLabelColor(const QLabel* label);
