#include "app/Appearance.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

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
  p.setColor(QPalette::Link, QColor(100, 170, 255));  // at least 4.5:1 on the window
  p.setColor(QPalette::LinkVisited, QColor(160, 120, 255));
  const QColor disabledText(255, 255, 255, 90);
  p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
  p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
  p.setColor(QPalette::Disabled, QPalette::Button, QColor(60, 60, 62));
  return p;
}

namespace {

// Fusion draws a check box's frame a shade darker than the window, which on
// a dark window leaves an unchecked box all but invisible; the platform
// draws it with a light rim there. The frame is drawn from a lighter window
// colour, the box itself stays the base colour.
class DarkControlsStyle : public QProxyStyle {
 public:
  explicit DarkControlsStyle(QStyle* base) : QProxyStyle(base) {}

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if ((element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton) && button) {
      QStyleOptionButton lighter(*button);  // the style reads the button option
      lighter.palette.setColor(QPalette::Window, QColor(170, 170, 174));
      QProxyStyle::drawPrimitive(element, &lighter, painter, widget);
      return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
};

}  // namespace

void HMApplyDarkAppearance() {
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
    QApplication::setStyle(new DarkControlsStyle(fusion));
  }
  QApplication::setPalette(HMDarkPalette());
}

QFont HMControlFont() {
  QFont font = QApplication::font();
  font.setPointSizeF(13);
  return font;
}

bool HMApplicationDrawsDark() { return QApplication::palette().color(QPalette::Window).lightness() < 128; }
