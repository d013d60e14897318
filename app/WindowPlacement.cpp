/*
 * Moves a window by its outer frame, when given a screen, before showing, raising and activating
 * it.
 */
#include "app/WindowPlacement.h"

#include <QRect>
#include <QScreen>
#include <QWidget>

void HMShowCentredInFront(QWidget* window, QScreen* screen) {
  if (screen) {
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
  }
  window->show();
  window->raise();
  window->activateWindow();
}
