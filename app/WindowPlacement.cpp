#include "app/WindowPlacement.h"

#include <QRect>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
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
  // Styles draw the focus frame only after a key moved the focus.
  window->setAttribute(Qt::WA_KeyboardFocusChange, true);
}

void HMInstallWindowKeys(QWidget* window) {
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    auto* shortcut = new QShortcut(keys, window);
    QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
  }
  window->setAttribute(Qt::WA_KeyboardFocusChange, true);
}
