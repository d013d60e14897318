/*
 * Draws two named symbols as strokes on a transparent square image, and picks the colour a
 * template icon should be tinted with. The tint depends on whether the background is dark: pixels
 * read from the screen around the icon decide first, and HMDesktopPrefersDark decides when none
 * can be read. That fallback uses the palette saved by HMRememberDesktopPalette, so the saving
 * call has to come before the application changes its own palette.
 */
#include "platform/SymbolImage.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <optional>
#include <string_view>

namespace {

// Drawings are made on a 100 x 100 grid and scaled to the pixel size.
constexpr double kGrid = 100.0;
// In grid units: an image of 50 pixels gets strokes 4 pixels wide.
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
  // Qt counts angles counter-clockwise from three o'clock, so this starts at the left point (40,
  // 82), where the path already is, and runs through the bottom to the right.
  clapper.arcTo(QRectF(40, 72, 20, 20), 180, 180);
  p.drawPath(clapper);
  // The slash cuts a clear gap through the bell, as the system symbol does.
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  // The gap is 19.2 wide and the slash drawn over it 8, which leaves 5.6 clear on either side. The
  // normal mode must be back before that second line, or it would erase as well.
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
  // The round caps add 4.4 at each end, so the bar ends at 64.4 and stays clear of the dot, whose
  // top is at 67.8.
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
  // A size of zero or less, like an unknown name, gives a null image.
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
  // The first call wins; later calls keep the saved palette even if the application's has changed
  // since.
  if (!desktopPalette()) desktopPalette() = QGuiApplication::palette();
}

bool HMDesktopPrefersDark() {
  if (const char* theme = std::getenv("GTK_THEME")) {
    std::string_view text(theme);
    // A dark variant such as "Adwaita:dark" settles the answer; any other value leaves it to the
    // palette.
    if (text.find(":dark") != std::string_view::npos) return true;
  }
  QPalette palette = desktopPalette() ? *desktopPalette() : QGuiApplication::palette();
  return palette.color(QPalette::Window).lightness() < 128;
}

namespace {

// The median lightness of the one-pixel strips around the icon (the panel
// it sits on; the median ignores a neighbour's ink); nullopt when the screen
// cannot be read there.
std::optional<int> panelLightness(const QRect& icon) {
  if (!icon.isValid() || QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
  QScreen* screen = QGuiApplication::screenAt(icon.center());
  if (!screen) return std::nullopt;
  QRect bounds = screen->geometry();
  // QRect's bottom() and right() are the last row and column inside, hence the + 1. An icon with
  // top 0 and height 24 has bottom 23, so its lower strip is row 24 and its upper one row -1,
  // which the bounds check drops.
  const QRect strips[] = {
      QRect(icon.left(), icon.top() - 1, icon.width(), 1),
      QRect(icon.left(), icon.bottom() + 1, icon.width(), 1),
      QRect(icon.left() - 1, icon.top(), 1, icon.height()),
      QRect(icon.right() + 1, icon.top(), 1, icon.height()),
  };
  std::vector<int> lightness;
  for (const QRect& strip : strips) {
    if (!bounds.contains(strip)) continue;
    // The grab takes coordinates relative to the screen, while the icon's are global.
    QImage pixels =
        screen->grabWindow(0, strip.x() - bounds.x(), strip.y() - bounds.y(), strip.width(), strip.height())
            .toImage();
    for (int y = 0; y < pixels.height(); ++y) {
      for (int x = 0; x < pixels.width(); ++x) {
        lightness.push_back(QColor(pixels.pixel(x, y)).lightness());
      }
    }
  }
  if (lightness.empty()) return std::nullopt;
  // With an even count this is the upper of the two middle values: of 4 samples, the third
  // smallest.
  auto middle = lightness.begin() + static_cast<long>(lightness.size() / 2);
  std::nth_element(lightness.begin(), middle, lightness.end());
  return *middle;
}

}  // namespace

QColor HMTemplateTintColor(const QRect& iconGeometry) {
  std::optional<int> panel = panelLightness(iconGeometry);
  bool dark = panel ? *panel < 128 : HMDesktopPrefersDark();
  // The menu bar draws template images nearly opaque in the text colour.
  return dark ? QColor(255, 255, 255, 235) : QColor(0, 0, 0, 217);
}
