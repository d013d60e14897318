// The dismiss command: one run at a time off the main thread, progress in
// the status item's title, the outcome logged on the main thread.
#include "app/DismissCommand.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "app/AppDelegate.h"
#include "app/OnDesktop.h"
#include "app/StatusOutcome.h"
#include "daemon/SocketClient.h"
#include "engine/Cancellation.h"
#include "engine/DismissResult.h"
#include "engine/NotificationCenterApplication.h"
#include "engine/TargetScan.h"
#include "logs/Log.h"
#include "logs/StatePaths.h"

QString HMBaseStatusTitle(bool product) { return product ? QString() : QStringLiteral("HM"); }

QString HMRunStatusTitle(bool product) { return product ? QString() : QStringLiteral("HM\u2026"); }

QString HMProgressTitle(const QString& baseTitle, const QString& runTitle, int64_t count) {
  if (count < 1) return runTitle;
  return QStringLiteral("%1 %2").arg(baseTitle).arg(static_cast<qlonglong>(count)).trimmed();
}

namespace {

// Posts work to the main thread; it runs only while the delegate lives.
template <typename Work>
void postToMain(const std::weak_ptr<int>& alive, Work work) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [alive, work = std::move(work)]() mutable {
        if (alive.lock()) work();
      },
      Qt::QueuedConnection);
}

}  // namespace

void HMAppDelegate::dismissNotifications() {
  if (dismissInFlight_) {
    HMAppendLog("dismissNotifications skipped reason=inFlight");
    return;
  }
  if (quitting_) return;
  dismissInFlight_ = true;
  // Elapsed time: a clock that a change of the system time does not move.
  const auto start = std::chrono::steady_clock::now();
  bool product = HMIsProductFlavor();
  QString baseTitle = HMBaseStatusTitle(product);
  QString runTitle = HMRunStatusTitle(product);
  // The icon shows the run at once, before anything asks another process;
  // the product look has no run title, so a sign stands for it.
  if (markTimer_) markTimer_->stop();
  setStatusLine(HMWorkingLine(0), HMWorkingLine(0, false));
  statusItemMark_ = product ? HMWorkingMark() : QString();
  setStatusItemTitle(runTitle);
  // The last run has posted its outcome, so its thread is at its end.
  if (dismissWorker_.joinable()) dismissWorker_.join();
  HMResetDismissCancellation();
  HMAppendLog("dismissNotifications");
  refreshStatusItem();
  HMAppendLog("dismissNotifications started");

  std::weak_ptr<int> alive = lifeToken_;
  HMAppDelegate* self = this;
  HMSetProgressHandler([alive, self, baseTitle, runTitle, product](int64_t count) {
    postToMain(alive, [self, baseTitle, runTitle, product, count] {
      if (!self->dismissInFlight_) return;  // a late report after the outcome
      self->setStatusLine(HMWorkingLine(count), HMWorkingLine(count, false));
      self->statusItemMark_ = product && count < 1 ? HMWorkingMark() : QString();
      self->setStatusItemTitle(HMProgressTitle(baseTitle, runTitle, count));
    });
  });
  // A thread of our own: the toolkit's shared pool is waited for at exit,
  // which would keep a quitting application pressing notifications away.
  auto work = [alive, self, start] {
    HMDismissResult result = HMDismissNotificationsPreferTrustedDaemon();
    HMClearProgressHandler();
    int64_t elapsedMs =
        HMMilliseconds(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // The desktop's words name its notification server; asking for it may
    // take a bus call, which stays off the main thread.
    QString server;
    if (HMOnDesktop()) {
      if (std::optional<HMRunningApplication> nc = HMNotificationCenterApplication())
        server = QString::fromStdString(nc->localizedName());
    }
    postToMain(alive,
               [self, result, elapsedMs, server] { self->completeDismiss(result, elapsedMs, server); });
  };
  try {
    dismissWorker_ = std::thread(std::move(work));
  } catch (...) {
    HMClearProgressHandler();
    completeDismiss(HMDismissResult{HMDismissStatusFailed, 0, 0}, 0, QString());
  }
}

void HMAppDelegate::quit(QObject*) {
  if (quitting_) return;
  quitting_ = true;
  HMAppendLog("quit inFlight=%@", dismissInFlight_ ? "true" : "false");
  if (statusItem_) statusItem_->hide();
  if (!dismissInFlight_) {
    QCoreApplication::quit();
    return;
  }
  // The run stops at its next check and posts its outcome, which ends the
  // loop. A dismiss the daemon does for us cannot be stopped from here:
  // after the grace time the process ends without its answer.
  HMCancelDismissRuns();
  QTimer::singleShot(kHMQuitGraceMs, this, [] {
    HMAppendLog("quit without outcome reason=runDidNotStop");
    std::_Exit(0);
  });
}

void HMAppDelegate::completeDismiss(const HMDismissResult& result, int64_t elapsedMs, const QString& server) {
  dismissInFlight_ = false;
  // Said until the next run: the tooltip in words, the icon by its sign (a
  // count left stays, any other sign passes).
  setStatusLine(HMOutcomeLine(result, HMOnDesktop(), server),
                HMOutcomeLine(result, HMOnDesktop(), server, false));
  statusItemMark_ = HMOutcomeMark(result);
  refreshStatusItem();
  if (!HMOutcomeMarkStays(result)) {
    if (!markTimer_) {
      markTimer_ = new QTimer(this);
      markTimer_->setSingleShot(true);
      QObject::connect(markTimer_, &QTimer::timeout, this, [this] {
        statusItemMark_.clear();
        redrawStatusItem();
      });
    }
    markTimer_->start(kHMOutcomeMarkMs);
  }
  HMAppendLog("dismissNotifications outcome status=%@ dismissed=%ld remaining=%ld elapsedMs=%ld",
              HMStatusString(result.status), result.dismissed, result.remaining, elapsedMs);
  if (quitting_) {
    QCoreApplication::quit();
    return;
  }
  if (result.status == HMDismissStatusAccessDenied) handleAccessDeniedIfNeeded();
}

void HMAppDelegate::handleAccessDeniedIfNeeded() {
  refreshStatusItem();
  if (promptedAccessibilityThisRun_) return;
  promptedAccessibilityThisRun_ = true;
  HMAppendLog("accessibility unavailable from running app; showing setup");
  showSetupWindow(nullptr);
}
