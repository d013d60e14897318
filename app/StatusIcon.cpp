/*
 * Draws the tray icon and the program's own icon, and builds the texts that go with the tray icon.
 * HMStatusIcon asks HMStatusIconImage for one image per size, and that function chooses between a
 * symbol, a symbol with a badge and text alone. Each size is drawn afresh instead of scaled, so
 * the text is fitted to the pixels it gets. Nothing is kept between calls: the results follow from
 * the arguments and the application's font and translations.
 */
#include "app/StatusIcon.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <utility>

#include "app/AppDelegate.h"
#include "platform/SymbolImage.h"

// The bits add up: Control with Alt gives 0x40000 | 0x80000 = 0xC0000. Other Qt modifiers, such as
// the keypad's, are dropped.
unsigned long HMAppKitModifierFlags(Qt::KeyboardModifiers modifiers) {
  unsigned long flags = 0;
  if (modifiers & Qt::ShiftModifier) flags |= kHMModifierShift;
  if (modifiers & Qt::ControlModifier) flags |= kHMModifierControl;
  if (modifiers & Qt::AltModifier) flags |= kHMModifierOption;
  if (modifiers & Qt::MetaModifier) flags |= kHMModifierCommand;
  return flags;
}

namespace {

// The largest bold font whose text fits the box.
QFont fittingFont(const QString& text, const QSizeF& box, double maxPixelSize) {
  QFont font;
  font.setWeight(QFont::Bold);
  // A menu-bar title is short text in a square: narrow letters read larger.
  font.setStretch(QFont::SemiCondensed);
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
  // Pixel sizes are whole numbers, so a start of 13.64 tries 13, 13, 12 and so on.
  for (double px = maxPixelSize; px > 4.0; px -= 0.5) {
    font.setPixelSize(static_cast<int>(px));
    QFontMetricsF metrics(font);
    // The font's height includes room above and below the letters, so it may exceed the box by a
    // quarter.
    if (metrics.horizontalAdvance(text) <= box.width() && metrics.height() <= box.height() * 1.25)
      return font;
  }
  // The floor is returned without measuring, so a very long text can still be wider than the box.
  font.setPixelSize(4);
  return font;
}

void drawTitle(QPainter& p, const QString& title, const QRectF& box, const QColor& tint) {
  p.setPen(tint);
  // "HM 12" in one line of a square is too small to read: two lines then.
  qsizetype space = title.indexOf(QLatin1Char(' '));
  // Only the first blank splits, so "HM 12 3" becomes "HM" over "12 3". A title without a blank
  // (-1) or starting with one (0) stays on one line.
  if (space > 0) {
    QRectF top(box.left(), box.top(), box.width(), box.height() / 2);
    QRectF bottom(box.left(), box.center().y(), box.width(), box.height() / 2);
    for (const auto& [text, rect] :
         {std::pair{title.left(space), top}, std::pair{title.mid(space + 1), bottom}}) {
      // Each half is fitted by itself, so the two lines can differ in size.
      p.setFont(fittingFont(text, rect.size(), rect.height() * 1.05));
      p.drawText(rect, Qt::AlignCenter, text);
    }
    return;
  }
  p.setFont(fittingFont(title, box.size(), box.height() * 0.62));
  p.drawText(box, Qt::AlignCenter, title);
}

// A count in a filled capsule at the lower right, the digits cut out of it.
void drawBadge(QPainter& p, const QString& text, int size, const QColor& tint) {
  QFont font;
  font.setWeight(QFont::Bold);
  // A 16 pixel icon gives 7.36, so 7; the floor of 6 matters for smaller ones.
  font.setPixelSize(std::max(6, static_cast<int>(size * 0.46)));
  QFontMetricsF metrics(font);
  double height = metrics.height() * 0.95;
  // Never narrower than high, so a single digit sits in a circle. The next line caps the width at
  // the icon's own.
  double width = std::max(height, metrics.horizontalAdvance(text) + height * 0.5);
  width = std::min(width, static_cast<double>(size));
  QRectF badge(size - width, size - height, width, height);
  QPainterPath capsule;
  capsule.addRoundedRect(badge, height / 2, height / 2);
  // First erases the capsule plus a rim, half the pen's width, so that a gap separates the badge
  // from the symbol.
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  p.setPen(QPen(Qt::transparent, std::max(1.0, size / 14.0)));
  p.setBrush(Qt::transparent);
  p.drawPath(capsule);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setPen(Qt::NoPen);
  p.setBrush(tint);
  p.drawPath(capsule);
  // This mode removes what lies under the text and uses just the pen's alpha, so any opaque colour
  // would do.
  p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(badge, Qt::AlignCenter, text);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

}  // namespace

QImage HMStatusIconImage(const QString& imageName, const QString& title, int pixelSize, const QColor& tint) {
  if (pixelSize <= 0) return {};
  QImage image;
  if (!imageName.isEmpty()) {
    image = HMSymbolImage(imageName, pixelSize, tint);
  }
  // Without a symbol the painter still needs an image to draw on, so an empty one takes its place.
  if (image.isNull()) {
    image = QImage(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
  }
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Decided by the name, not by whether a symbol was found: a name without an image still gets its
  // title as a badge.
  if (imageName.isEmpty()) {
    if (!title.isEmpty()) drawTitle(p, title, QRectF(1, 0, pixelSize - 2, pixelSize), tint);
  } else if (!title.isEmpty()) {
    drawBadge(p, title, pixelSize, tint);
  }
  return image;
}

QIcon HMStatusIcon(const QString& imageName, const QString& title, const QColor& tint) {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64}) {
    icon.addPixmap(QPixmap::fromImage(HMStatusIconImage(imageName, title, size, tint)));
  }
  return icon;
}

QIcon HMApplicationIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The margin is 6% on each side and the square takes the other 88%.
    QRectF square(size * 0.06, size * 0.06, size * 0.88, size * 0.88);
    QLinearGradient fill(square.topLeft(), square.bottomLeft());
    fill.setColorAt(0, QColor(64, 156, 255));
    fill.setColorAt(1, QColor(10, 100, 220));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(square, size * 0.2, size * 0.2);
    // At 256 pixels the symbol is 153 wide and starts at (256 - 153) / 2 = 51.
    int symbol = static_cast<int>(size * 0.6);
    p.drawImage(QPoint((size - symbol) / 2, (size - symbol) / 2),
                HMSymbolImage(QStringLiteral("bell.slash"), symbol, Qt::white));
    // The painter has to let go of the image before it is converted.
    p.end();
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

QString HMStatusItemToolTip(const QString& displayName, const QString& title,
                            const QString& accessibilityLine, const QString& statusLine) {
  QString tip = QCoreApplication::translate("HMAppDelegate",
                                            "%1: click to clear notifications, right-click for options")
                    .arg(displayName);
  if (!accessibilityLine.isEmpty()) tip += QLatin1Char('\n') + accessibilityLine;
  // A status line replaces the title here; the two are never shown together.
  const QString& lead = statusLine.isEmpty() ? title : statusLine;
  return lead.isEmpty() ? tip : lead + QLatin1Char('\n') + tip;
}

// The blank placed here is the one drawTitle splits at: "HM" and "12" end up on two lines.
QString HMStatusIconText(const QString& title, const QString& mark) {
  if (mark.isEmpty()) return title;
  if (title.isEmpty()) return mark;
  return title + QLatin1Char(' ') + mark;
}

// An empty result makes HMStatusItemToolTip leave the line out.
QString HMDesktopAccessibilityLine(const QString& state) {
  if (state == QLatin1String("on"))
    return QCoreApplication::translate("HMAppDelegate", "Assistive technologies are on");
  if (state == QLatin1String("off"))
    return QCoreApplication::translate("HMAppDelegate",
                                       "Assistive technologies are off: turn them on to clear");
  if (state == QLatin1String("noBus"))
    return QCoreApplication::translate("HMAppDelegate", "No accessibility bus in this session");
  return QString();
}
