// Bringing one of the application's windows to the front.
#pragma once

class QScreen;
class QWidget;

// Centres window on the screen's free area (left where it is without a
// screen), shows it and makes it the active window.
void HMShowCentredInFront(QWidget* window, QScreen* screen);
