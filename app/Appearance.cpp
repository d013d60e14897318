#include "app/Appearance.h"

#include <QApplication>
#include <QStyleFactory>

QPalette HMDarkPalette() {
  const QColor window(50, 50, 52);
  const QColor base(30, 30, 30);
  const QColor text(236, 236, 236);
  const QColor button(72, 72, 74);
  const QColor accent(10, 132, 255);
  QPalette p;
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(42, 42, 44));
  p.setColor(QPalette::ToolTipBase, QColor(60, 60, 62));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 140));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::white);
  p.setColor(QPalette::Light, QColor(90, 90, 92));
  p.setColor(QPalette::Midlight, QColor(80, 80, 82));
  p.setColor(QPalette::Mid, QColor(40, 40, 42));
  p.setColor(QPalette::Dark, QColor(25, 25, 26));
  p.setColor(QPalette::Shadow, Qt::black);
  p.setColor(QPalette::Highlight, accent);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor(65, 156, 255));
  p.setColor(QPalette::LinkVisited, QColor(160, 120, 255));
  const QColor disabledText(255, 255, 255, 90);
  p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
  p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
  p.setColor(QPalette::Disabled, QPalette::Button, QColor(60, 60, 62));
  return p;
}

void HMApplyDarkAppearance() {
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
    QApplication::setStyle(fusion);
  }
  QApplication::setPalette(HMDarkPalette());
}

bool HMApplicationDrawsDark() {
  return QApplication::palette().color(QPalette::Window).lightness() < 128;
}
