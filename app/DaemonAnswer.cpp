// The application asks the trusted daemon on a worker thread: a daemon that
// is slow, busy with a dismiss or stopped never holds the interface, which
// shows the last answer until a new one arrives.
#include <QCoreApplication>
#include <QMenu>
#include <QThreadPool>

#include <utility>

#include "app/AppDelegate.h"
#include "ax/AXHelpers.h"
#include "daemon/SocketClient.h"

bool HMAppDelegate::accessibilityAvailableNow() {
  // A trusted process never touches the socket here.
  if (HMIsAccessibilityTrusted(false)) return true;
  askDaemonInBackground();
  return daemonReachable_;
}

void HMAppDelegate::askDaemonInBackground() {
  if (daemonAskInFlight_) {
    // The answer in flight may predate what the caller wants to know.
    daemonAskAgain_ = true;
    return;
  }
  daemonAskInFlight_ = true;
  std::weak_ptr<int> alive = lifeToken_;
  HMAppDelegate* self = this;
  QThreadPool::globalInstance()->start([alive, self] {
    bool reachable = HMLocalDaemonReachable();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, self, reachable] {
          if (!alive.lock()) return;
          self->daemonAskInFlight_ = false;
          if (std::exchange(self->daemonAskAgain_, false)) self->askDaemonInBackground();
          if (reachable == self->daemonReachable_) return;
          self->daemonReachable_ = reachable;
          self->refreshStatusItem();
          if (self->menu_ && self->menu_->isVisible()) self->menuNeedsUpdate(self->menu_);
        },
        Qt::QueuedConnection);
  });
}
