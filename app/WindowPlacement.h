// Bringing one of the application's windows to the front.
#pragma once

class QLabel;
class QScreen;
class QString;
template <typename T>
class QList;
using QStringList = QList<QString>;
class QWidget;

// Centres window on the screen's free area (left where it is without a
// screen) or, when that would cover another of the application's windows,
// places it beside that one; shows it and makes it the active window.
void HMShowCentredInFront(QWidget* window, QScreen* screen);

// Escape and Ctrl+W close the window (a window without a window manager has
// no other way to close), and its focused control is drawn from the start,
// not only after the first Tab.
void HMInstallWindowKeys(QWidget* window);

// Puts a frameless scroll area into window and gives back the widget that
// holds the window's content (it lays out its own controls): while the
// content fits, the window looks as without it; a screen too small for it
// scrolls it.
QWidget* HMScrollingContent(QWidget* window);
// Gives window a fixed size: at least the minimum, as wide as the content's
// controls need and as tall as the content is for that width, but no larger
// than the free area of the window's screen (the content then scrolls).
void HMFitWindow(QWidget* window, QWidget* content, int minimumWidth, int minimumHeight);

// Keeps label as tall as the tallest of texts would make it at width, so
// that rows below it stay where they are when its text changes.
void HMReserveLabelHeight(QLabel* label, const QStringList& texts, int width);
