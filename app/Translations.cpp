/*
 * Loads two translators, the application's and Qt's own, and installs each one that was found.
 * HMTranslationsDirectory gives the place of the first, QLibraryInfo that of the second. The
 * application object must exist before, because it owns both.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "logs/Log.h"
#include "platform/Bundle.h"

QString HMTranslationsDirectory() {
  if (const HMBundle* bundle = HMMainBundle()) {
    return QDir(QString::fromStdString(bundle->bundlePath()))
        .filePath(QStringLiteral("Contents/Resources/translations"));
  }
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"));
}

void HMInstallTranslations() {
  static bool installed = false;
  // Without an application object the flag stays false, so a call that comes too early does
  // nothing and a later one can still install.
  if (installed || !QCoreApplication::instance()) return;
  installed = true;
  const QLocale locale;  // the session's: its UI languages come from LANGUAGE first
  // Kept for the life of the process, as the application needs them.
  auto* own = new QTranslator(QCoreApplication::instance());
  const bool ownLoaded =
      own->load(locale, QStringLiteral("hollowmere"), QStringLiteral("_"), HMTranslationsDirectory());
  if (ownLoaded) QCoreApplication::installTranslator(own);
  auto* qt = new QTranslator(QCoreApplication::instance());
  const bool qtLoaded = qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  // Qt asks the translator installed last first, so this one is searched before the application's.
  if (qtLoaded) QCoreApplication::installTranslator(qt);
  HMAppendDiagnostics("translations languages=%@ application=%@ qt=%@",
                      locale.uiLanguages().join(QLatin1Char(',')).toStdString(),
                      ownLoaded ? own->language().toStdString() : std::string("none"),
                      qtLoaded ? qt->language().toStdString() : std::string("none"));
}
