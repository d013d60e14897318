#include "app/WindowPlacement.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QRect>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int kGap = 16;

// Our other windows on screen (the window itself, menus and tooltips aside).
std::vector<QWidget*> otherWindows(const QWidget* window) {
  std::vector<QWidget*> windows;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget == window || !widget->isVisible() || widget->windowType() != Qt::Window) continue;
    windows.push_back(widget);
  }
  return windows;
}

// Inside the free area as far as it goes: the title and the first controls
// stay reachable.
QRect clamped(QRect r, const QRect& area) {
  r.moveLeft(std::max(area.left(), std::min(r.left(), area.right() + 1 - r.width())));
  r.moveTop(std::max(area.top(), std::min(r.top(), area.bottom() + 1 - r.height())));
  return r;
}

}  // namespace

void HMShowCentredInFront(QWidget* window, QScreen* screen) {
  if (screen) {
    const QRect area = screen->availableGeometry();
    QRect placed = window->frameGeometry();
    placed.moveCenter(area.center());
    for (QWidget* other : otherWindows(window)) {
      QRect first = other->frameGeometry();
      if (!placed.intersects(first)) continue;
      // Beside the window it would cover: to its right or left where there
      // is room; else the two side by side (or one above the other) in the
      // middle of the area; where not even that fits (a small screen), a
      // step down and to the right of it, so that the other's title and
      // first controls stay in sight.
      QRect right = placed, left = placed;
      right.moveLeft(first.right() + 1 + kGap);
      left.moveRight(first.left() - 1 - kGap);
      if (area.contains(right)) {
        placed = right;
      } else if (area.contains(left)) {
        placed = left;
      } else if (first.width() + kGap + placed.width() <= area.width()) {
        const int start = area.center().x() - (first.width() + kGap + placed.width()) / 2;
        first.moveLeft(start);
        placed.moveLeft(start + first.width() + kGap);
        other->move(first.topLeft());
      } else if (first.height() + kGap + placed.height() <= area.height()) {
        const int start = area.center().y() - (first.height() + kGap + placed.height()) / 2;
        first.moveTop(start);
        placed.moveTop(start + first.height() + kGap);
        other->move(first.topLeft());
      } else {
        placed.moveTopLeft(first.topLeft() + QPoint(2 * kGap, 2 * kGap));
      }
      break;
    }
    window->move(clamped(placed, area).topLeft());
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

QWidget* HMScrollingContent(QWidget* window) {
  auto* outer = new QVBoxLayout(window);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(window);
  scroll->setObjectName(QStringLiteral("hmContentScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  scroll->setWidget(content);
  outer->addWidget(scroll);
  return content;
}

void HMFitWindow(QWidget* window, QWidget* content, int minimumWidth, int minimumHeight) {
  QLayout* layout = content->layout();
  layout->activate();
  int width = std::max(minimumWidth, layout->totalMinimumSize().width());
  int height = std::max(minimumHeight, layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                                   : layout->totalSizeHint().height());
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    // The frame a window manager adds is not known before it is shown: the
    // content keeps what the free area leaves after the frame seen so far.
    const QRect area = screen->availableGeometry();
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    const int roomHeight = area.height() - frame.height();
    if (height > roomHeight) {
      height = roomHeight;
      width += window->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    }
    width = std::min(width, area.width() - frame.width());
  }
  if (window->size() != QSize(width, height)) window->setFixedSize(width, height);
}

void HMReserveLabelHeight(QLabel* label, const QStringList& texts, int width) {
  const QFontMetrics metrics(label->font());
  int height = 0;
  for (const QString& text : texts) {
    height =
        std::max(height, metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height());
  }
  label->setMinimumHeight(height);
}
