#include "platform/qt/QtRunLoopDriver.h"
#include "platform/MainLoopDriver.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>

HMQtRunLoopDriver::HMQtRunLoopDriver() = default;

HMQtRunLoopDriver::~HMQtRunLoopDriver() = default;

void HMQtRunLoopDriver::addSource(CFRunLoopSourceRef source, int fd) {
  auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, this,
                   [source] { HMRunLoopSourceFire(source); });
  notifiers_[source] = std::move(notifier);
}

void HMQtRunLoopDriver::removeSource(CFRunLoopSourceRef source) {
  auto it = notifiers_.find(source);
  if (it == notifiers_.end()) return;
  // A source may be removed from inside its own handler: let Qt finish the
  // notifier's signal first.
  QSocketNotifier* notifier = it->second.release();
  notifier->setEnabled(false);
  notifier->deleteLater();
  notifiers_.erase(it);
}

void HMQtRunLoopDriver::wake() {
  // Any thread: a queued call lands on the driver's (the main) thread.
  QMetaObject::invokeMethod(
      this, [] { HMRunLoopServePosted(CFRunLoopGetMain()); }, Qt::QueuedConnection);
}

HMMainLoopDriverInstallation::HMMainLoopDriverInstallation()
    : driver_(std::make_unique<HMQtRunLoopDriver>()) {
  HMSetMainRunLoopDriver(driver_.get());
}

HMMainLoopDriverInstallation::~HMMainLoopDriverInstallation() { HMSetMainRunLoopDriver(nullptr); }
