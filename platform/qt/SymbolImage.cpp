#include "platform/qt/SymbolImage.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

// Drawings are made on a 100 x 100 grid and scaled to the pixel size.
constexpr double kGrid = 100.0;
constexpr double kStroke = 8.0;

QPen symbolPen(const QColor& color, double width) {
  return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void drawBellSlash(QPainter& p, const QColor& color) {
  QPainterPath body;
  body.moveTo(50, 18);
  body.cubicTo(32, 18, 25, 33, 25, 48);
  body.lineTo(25, 63);
  body.lineTo(15, 74);
  body.lineTo(85, 74);
  body.lineTo(75, 63);
  body.lineTo(75, 48);
  body.cubicTo(75, 33, 68, 18, 50, 18);
  body.closeSubpath();
  p.setPen(symbolPen(color, kStroke));
  p.setBrush(Qt::NoBrush);
  p.drawPath(body);
  p.drawLine(QPointF(50, 10), QPointF(50, 18));
  QPainterPath clapper;
  clapper.moveTo(40, 82);
  clapper.arcTo(QRectF(40, 72, 20, 20), 180, 180);
  p.drawPath(clapper);
  // The slash cuts a clear gap through the bell, as the system symbol does.
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  p.setPen(symbolPen(Qt::transparent, kStroke * 2.4));
  p.drawLine(QPointF(14, 12), QPointF(86, 88));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setPen(symbolPen(color, kStroke));
  p.drawLine(QPointF(14, 12), QPointF(86, 88));
}

void drawExclamationTriangle(QPainter& p, const QColor& color) {
  QPainterPath triangle;
  triangle.moveTo(50, 12);
  triangle.lineTo(91, 86);
  triangle.lineTo(9, 86);
  triangle.closeSubpath();
  p.setPen(symbolPen(color, kStroke));
  p.setBrush(Qt::NoBrush);
  p.drawPath(triangle);
  p.setPen(symbolPen(color, kStroke * 1.1));
  p.drawLine(QPointF(50, 38), QPointF(50, 60));
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QPointF(50, 73), 5.2, 5.2);
}

std::optional<QPalette>& desktopPalette() {
  static std::optional<QPalette> palette;
  return palette;
}

}  // namespace

QImage HMSymbolImage(const QString& name, int pixelSize, const QColor& color) {
  if (pixelSize <= 0) return {};
  bool bell = name == QLatin1String("bell.slash");
  bool triangle = name == QLatin1String("exclamationmark.triangle");
  if (!bell && !triangle) return {};
  QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(pixelSize / kGrid, pixelSize / kGrid);
  if (bell) {
    drawBellSlash(p, color);
  } else {
    drawExclamationTriangle(p, color);
  }
  return image;
}

void HMRememberDesktopPalette() {
  if (!desktopPalette()) desktopPalette() = QGuiApplication::palette();
}

bool HMDesktopPrefersDark() {
  if (const char* theme = std::getenv("GTK_THEME")) {
    std::string_view text(theme);
    if (text.find(":dark") != std::string_view::npos) return true;
  }
  QPalette palette = desktopPalette() ? *desktopPalette() : QGuiApplication::palette();
  return palette.color(QPalette::Window).lightness() < 128;
}

QColor HMTemplateTintColor() {
  // The menu bar draws template images nearly opaque in the text colour.
  return HMDesktopPrefersDark() ? QColor(255, 255, 255, 235) : QColor(0, 0, 0, 217);
}
