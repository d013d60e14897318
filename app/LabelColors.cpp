// The label colours of the settings window's notes and the recorder's
// feedback, and the recolouring when the look changes.
#include "app/LabelColors.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "app/Appearance.h"

// Each reads at least 4.5:1 on the window of its look (the platform's own
// light orange and green, and its half-black grey, do not on a light grey
// window): the light forms are darker than the platform's.
QColor HMSecondaryLabelColor() {
  return HMApplicationDrawsDark() ? QColor(255, 255, 255, 160) : QColor(0, 0, 0, 158);
}

QColor HMSystemOrangeColor() { return HMApplicationDrawsDark() ? QColor(255, 159, 10) : QColor(160, 66, 0); }

QColor HMSystemGreenColor() { return HMApplicationDrawsDark() ? QColor(48, 209, 88) : QColor(0, 105, 36); }

namespace {

constexpr const char* kColorRole = "hmColorRole";

QColor roleColor(int role) {
  switch (role) {
    case 1:
      return HMSecondaryLabelColor();
    case 2:
      return HMSystemOrangeColor();
    case 3:
      return HMSystemGreenColor();
    default:
      return QColor();
  }
}

void paint(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

}  // namespace

void HMSetLabelColor(QLabel* label, const QColor& color) {
  if (!label) return;
  paint(label, color);
  // Which named colour it is, so that a change of look recolours it.
  int role = 0;
  for (int candidate : {1, 2, 3}) {
    if (color == roleColor(candidate)) role = candidate;
  }
  label->setProperty(kColorRole, role);
}

void HMRecolorLabels() {
  for (QWidget* widget : QApplication::allWidgets()) {
    auto* label = qobject_cast<QLabel*>(widget);
    const int role = label ? label->property(kColorRole).toInt() : 0;
    if (role > 0) paint(label, roleColor(role));
  }
}

QColor HMLabelColor(const QLabel* label) {
  return label ? label->palette().color(QPalette::WindowText) : QColor();
}
