// Construction, ownership and the events the delegate watches for all its
// windows: closes (windowWillClose), palette changes and tray clicks.
#include "app/AppDelegate.h"

#include <QApplication>
#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "app/LabelColors.h"
#include "app/StatusIcon.h"
#include "autoclose/AutoCloser.h"
#include "engine/Cancellation.h"
#include "logs/Log.h"
#include "platform/RunLoop.h"
#include "platform/RunningApplications.h"

HMAppDelegate::HMAppDelegate() {
  // One application-wide filter sees the close of either window without
  // subclassing them, and the clicks on the tray's own widget.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

HMAppDelegate::~HMAppDelegate() {
  lifeToken_.reset();
  if (dismissWorker_.joinable()) {
    // A run still going would hold the end of the process: stop it.
    const bool running = dismissInFlight_;
    if (running) HMCancelDismissRuns();
    dismissWorker_.join();
    if (running) HMResetDismissCancellation();
  }
  if (launchWatch_ && launchWatch_->source()) {
    CFRunLoopRemoveSource(CFRunLoopGetMain(), launchWatch_->source(), kCFRunLoopDefaultMode);
  }
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  delete trustPollTimer_;
  delete recordMonitor_;
  delete statusItem_;
  delete menu_;
  delete setupWindow_;
  delete settingsWindow_;
  delete selfCheckWindow_;
}

void HMAppDelegate::setAutoCloser(std::unique_ptr<HMAutoCloser> value) { autoCloser_ = std::move(value); }

bool HMAppDelegate::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Close:
      if (watched && (watched == setupWindow_ || watched == settingsWindow_)) {
        windowWillClose(watched);
      }
      break;
    case QEvent::ApplicationPaletteChange:
      if (watched == QCoreApplication::instance()) HMRecolorLabels();
      break;
    case QEvent::KeyPress:
      if (watched == menu_ && handleMenuKeyEquivalent(static_cast<QKeyEvent*>(event))) return true;
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      // The X11 tray's icon widget: act on the release only, as the
      // platform's button does; the press alone does nothing.
      if (statusItem_ && watched->isWidgetType() && watched->inherits("QSystemTrayIconSys")) {
        return handleTrayMouseEvent(event);
      }
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

bool HMAppDelegate::handleMenuKeyEquivalent(QKeyEvent* event) {
  // Qt matches a menu action's shortcut only through a menu bar; a status
  // menu has none, so its key equivalents are matched here while it is open.
  QKeySequence pressed(event->keyCombination());
  for (QAction* action : menu_->actions()) {
    if (!action->shortcut().isEmpty() && action->shortcut() == pressed && action->isEnabled()) {
      menu_->hide();
      action->trigger();
      return true;
    }
  }
  return false;
}

bool HMAppDelegate::handleTrayMouseEvent(QEvent* event) {
  auto* mouse = static_cast<QMouseEvent*>(event);
  const bool acts = event->type() == QEvent::MouseButtonRelease &&
                    (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton);
  if (acts) {
    HMStatusItemEvent click;
    click.type = mouse->button() == Qt::LeftButton ? kHMEventTypeLeftMouseUp : kHMEventTypeRightMouseUp;
    click.modifierFlags = HMAppKitModifierFlags(mouse->modifiers());
    lastStatusItemEvent_ = click;
    handleStatusItemClick(statusItem_, click);
  }
  // Every button event is logged once handled, also those that do nothing,
  // so that whoever reads this line sees all the event did before it.
  const char* kind = event->type() == QEvent::MouseButtonPress     ? "press"
                     : event->type() == QEvent::MouseButtonRelease ? "release"
                                                                   : "doubleClick";
  const char* button = mouse->button() == Qt::LeftButton     ? "left"
                       : mouse->button() == Qt::RightButton  ? "right"
                       : mouse->button() == Qt::MiddleButton ? "middle"
                                                             : "other";
  HMAppendLog("statusItem mouse=%@ button=%@", kind, button);
  return true;
}

void HMAppDelegate::windowWillClose(QObject* notification) {
  if (notification == nullptr) return;
  if (notification == setupWindow_) {
    if (trustPollTimer_) {
      trustPollTimer_->stop();
      trustPollTimer_->deleteLater();
      trustPollTimer_ = nullptr;
    }
  } else if (notification == settingsWindow_) {
    if (recordMonitor_) {
      stopRecording();
      applyStoredHotKey();
    } else {
      stopRecording();
    }
  }
}
