// Bringing one of the application's windows to the front.
#pragma once

class QScreen;
class QWidget;

// Centres window on the screen's free area (left where it is without a
// screen), shows it and makes it the active window.
void HMShowCentredInFront(QWidget* window, QScreen* screen);

// Escape and Ctrl+W close the window (a window without a window manager has
// no other way to close), and its focused control is drawn from the start,
// not only after the first Tab.
void HMInstallWindowKeys(QWidget* window);
