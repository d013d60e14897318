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
std::vector<QRect> otherWindows(const QWidget* window) {
  std::vector<QRect> frames;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget == window || !widget->isVisible() || widget->windowType() != Qt::Window) continue;
    frames.push_back(widget->frameGeometry());
  }
  return frames;
}

// Centred on the free area, or beside the window it would cover: to its
// right, else to its left, else below it, as far as the area allows.
QPoint placement(const QRect& frame, const QRect& area, const std::vector<QRect>& others) {
  QRect placed = frame;
  placed.moveCenter(area.center());
  for (const QRect& other : others) {
    if (!placed.intersects(other)) continue;
    QRect right = placed, left = placed, below = placed;
    right.moveLeft(other.right() + 1 + kGap);
    left.moveRight(other.left() - 1 - kGap);
    below.moveTop(other.bottom() + 1 + kGap);
    for (const QRect& candidate : {right, left, below}) {
      if (area.contains(candidate)) {
        placed = candidate;
        break;
      }
    }
    if (placed.intersects(other)) placed = right;  // beside it, even if partly off the free area
    break;
  }
  // Never above or left of the free area: the title and the first controls stay reachable.
  placed.moveLeft(std::max(area.left(), std::min(placed.left(), area.right() + 1 - placed.width())));
  placed.moveTop(std::max(area.top(), std::min(placed.top(), area.bottom() + 1 - placed.height())));
  return placed.topLeft();
}

}  // namespace

void HMShowCentredInFront(QWidget* window, QScreen* screen) {
  if (screen)
    window->move(placement(window->frameGeometry(), screen->availableGeometry(), otherWindows(window)));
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
