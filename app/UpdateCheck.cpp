// The update check: one HTTPS request per menu choice, a verdict and an alert.
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPushButton>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "app/DisplayName.h"
#include "app/OnDesktop.h"
#include "app/UpdateAlert.h"
#include "app/UpdateFeed.h"
#include "logs/Log.h"
#include "platform/Bundle.h"

namespace {

// A feed is a few dozen bytes; a body past this is no feed.
constexpr qint64 kTRNUpdateFeedSizeLimit = 65536;

struct RunningVersion {
  std::string version;
  int64_t build;
};

RunningVersion runningVersion() {
  const HMBundle* bundle = HMMainBundle();
  std::optional<std::string> version =
      bundle ? bundle->infoString("CFBundleShortVersionString") : std::nullopt;
  std::optional<std::string> build = bundle ? bundle->infoString("CFBundleVersion") : std::nullopt;
  return {version ? *version : "?", build ? std::strtoll(build->c_str(), nullptr, 10) : 0};
}

// Runs the alert; 1 for the first button, 2 for the second. The test seam
// answers without showing it, after logging its texts.
int runAlert(const TRNUpdateVerdict& verdict) {
  const char* buttons = verdict.offersDownload() ? "Download,Later" : "OK";
  if (std::optional<int> answer = HMAlertAutoAnswer()) {
    HMAppendLog("alert title=%@ message=%@ buttons=%@ answer=%d", verdict.title(), verdict.message(), buttons,
                *answer);
    return *answer;
  }
  return HMRunUpdateAlert(verdict, TRNDownloadURL());
}

void finishCheck(const std::optional<std::string>& body, const RunningVersion& running, long status) {
  const TRNUpdateWording wording{HMAppDisplayName(), HMOnDesktop()};
  TRNUpdateVerdict verdict =
      TRNReadUpdateFeed(body, running.version, running.build, TRNProductPageURL(), wording);
  HMAppendLog("update check status=%ld kind=%ld feedBuild=%ld build=%ld", status, verdict.kind(),
              verdict.build(), running.build);
  const int answer = runAlert(verdict);
  if (answer != 1 || !verdict.offersDownload()) return;
  const std::string url = TRNDownloadURL();
  if (HMAlertAutoAnswer()) {
    HMAppendLog("update download url=%@", url);  // tests open no browser
    return;
  }
  QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

}  // namespace

void HMAppDelegate::checkForUpdates(QObject*) {
  // A client per check, without a cache; it serves this one request.
  auto* client = new QNetworkAccessManager(this);
  client->setCache(nullptr);
  const RunningVersion running = runningVersion();

  QNetworkRequest request(QUrl(QString::fromStdString(TRNUpdateFeedURL())));
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(static_cast<int>(TRNUpdateTimeoutMilliseconds()));
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  if (std::optional<std::string> caFile = TRNUpdateExtraCAFile()) {
    tls.addCaCertificates(QSslCertificate::fromPath(QString::fromStdString(*caFile)));
  }
  request.setSslConfiguration(tls);

  QNetworkReply* reply = client->get(request);
  // The transfer time-out restarts with every byte: a server that sends one
  // a second must still end within the whole check's time, and an endless
  // body must not fill memory.
  auto* deadline = new QTimer(reply);
  deadline->setSingleShot(true);
  QObject::connect(deadline, &QTimer::timeout, reply, [reply] { reply->abort(); });
  deadline->start(static_cast<int>(TRNUpdateTimeoutMilliseconds()));
  auto overLimit = std::make_shared<bool>(false);
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                   [reply, overLimit](qint64 received, qint64 total) {
                     if (received > kTRNUpdateFeedSizeLimit || total > kTRNUpdateFeedSizeLimit) {
                       *overLimit = true;
                       reply->abort();
                     }
                   });
  QObject::connect(reply, &QNetworkReply::finished, this, [reply, client, running, overLimit] {
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const long status = code.isValid() ? code.toInt() : 0;
    std::optional<std::string> body;
    if (reply->error() == QNetworkReply::NoError && status == 200 && !*overLimit) {
      QByteArray bytes = reply->read(kTRNUpdateFeedSizeLimit + 1);
      if (bytes.size() <= kTRNUpdateFeedSizeLimit) body = bytes.toStdString();
    }
    reply->deleteLater();
    client->deleteLater();
    // The alert runs a modal loop: leave the reply's signal first.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [body, running, status] { finishCheck(body, running, status); },
        Qt::QueuedConnection);
  });
}
