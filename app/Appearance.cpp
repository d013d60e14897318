#include "app/Appearance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include "logs/Log.h"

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

namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";
// A portal that does not answer at once must not hold the launch.
constexpr int kPortalTimeoutMs = 1000;

// The style the application started with, for the way back to light.
QString& startStyle() {
  static QString name;
  return name;
}

// A portal's answer wraps the value in one or two variants.
std::optional<uint32_t> unwrapped(QVariant value) {
  for (int depth = 0;
       depth < 3 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>();
       ++depth) {
    value = value.value<QDBusVariant>().variant();
  }
  bool ok = false;
  const uint scheme = value.toUInt(&ok);
  return ok ? std::optional<uint32_t>(scheme) : std::nullopt;
}

// Follows the portal's SettingChanged signal.
class PortalWatch : public QObject {
  Q_OBJECT

 public slots:
  void settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group != QLatin1String(kAppearance) || key != QLatin1String(kColorScheme)) return;
    const std::optional<uint32_t> scheme = unwrapped(QVariant::fromValue(value));
    const bool dark = scheme == 1u;
    if (dark == HMApplicationDrawsDark()) return;
    if (dark) {
      HMApplyDarkAppearance();
    } else {
      HMApplyLightAppearance();
    }
    HMAppendDiagnostics("appearance dark=%@ source=portal", dark ? "true" : "false");
  }
};

}  // namespace

namespace {

// A session bus this process can reach without starting one: without an
// address D-Bus would "autolaunch" a bus daemon bound to the X display.
bool sessionBusKnown() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo(QDir(runtime).filePath(QStringLiteral("bus"))).exists();
}

}  // namespace

std::optional<uint32_t> HMPortalColorScheme() {
  if (!sessionBusKnown()) return std::nullopt;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  QDBusInterface settings(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                          QString::fromLatin1(kPortalSettings), bus);
  if (!settings.isValid()) return std::nullopt;
  settings.setTimeout(kPortalTimeoutMs);
  // ReadOne is the newer call; older portals have Read only.
  for (const char* method : {"ReadOne", "Read"}) {
    QDBusMessage reply = settings.call(QString::fromLatin1(method), QString::fromLatin1(kAppearance),
                                       QString::fromLatin1(kColorScheme));
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
      return unwrapped(reply.arguments().front());
    }
  }
  return std::nullopt;
}

void HMApplyLaunchAppearance(bool darkOption) {
  if (startStyle().isEmpty() && QApplication::style()) startStyle() = QApplication::style()->name();
  if (darkOption) {
    HMApplyDarkAppearance();
    HMAppendDiagnostics("appearance dark=true source=option");
    return;
  }
  const std::optional<uint32_t> scheme = HMPortalColorScheme();
  const bool dark = scheme == 1u;
  if (dark) HMApplyDarkAppearance();
  HMAppendDiagnostics("appearance dark=%@ source=%@", dark ? "true" : "false", scheme ? "portal" : "none");
  if (!scheme) return;
  static PortalWatch* watch = new PortalWatch();
  QDBusConnection::sessionBus().connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                                        QString::fromLatin1(kPortalSettings),
                                        QStringLiteral("SettingChanged"), watch,
                                        SLOT(settingChanged(QString, QString, QDBusVariant)));
}

void HMApplyLightAppearance() {
  const QString name = startStyle().isEmpty() ? QStringLiteral("Fusion") : startStyle();
  if (QStyle* style = QStyleFactory::create(name)) {
    QApplication::setStyle(style);
    QApplication::setPalette(style->standardPalette());
  }
}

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

#include "Appearance.moc"
