// A desktop settings portal for tests: serves org.freedesktop.portal.Settings
// on the session bus with one setting, org.freedesktop.appearance
// color-scheme, read from a file; when the file changes it announces the new
// value with SettingChanged, as the portal does when the desktop's
// preference changes.
//
//   hm_fake_portal SCHEME_FILE      prints "ready" once it owns the name
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QFileSystemWatcher>

#include <cstdio>

class PortalSettings : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  explicit PortalSettings(QString path) : path_(std::move(path)) { scheme_ = current(); }

  uint current() const {
    QFile file(path_);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toUInt() : 0;
  }

  void fileChanged() {
    const uint now = current();
    if (now == scheme_) return;
    scheme_ = now;
    emit SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                        QDBusVariant(QVariant::fromValue(now)));
  }

 public slots:
  QDBusVariant ReadOne(const QString& group, const QString& key) { return QDBusVariant(value(group, key)); }
  // The older call wraps the value in one more variant.
  QDBusVariant Read(const QString& group, const QString& key) {
    return QDBusVariant(QVariant::fromValue(QDBusVariant(value(group, key))));
  }

 signals:
  void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  QVariant value(const QString& group, const QString& key) {
    if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
      return QVariant::fromValue(scheme_);
    return QVariant::fromValue(QString());
  }

  QString path_;
  uint scheme_ = 0;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  PortalSettings settings(QString::fromLocal8Bit(argv[1]));
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &settings,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
      !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
    std::fputs("cannot serve the portal\n", stderr);
    return 1;
  }
  QFileSystemWatcher watcher({QString::fromLocal8Bit(argv[1])});
  QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &settings, [&](const QString& path) {
    settings.fileChanged();
    // A file replaced by a rename is no longer watched.
    if (!watcher.files().contains(path)) watcher.addPath(path);
  });
  std::puts("ready");
  std::fflush(stdout);
  return app.exec();
}

#include "FakePortal.moc"
