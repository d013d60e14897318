// Lets Qt's event loop serve the main run loop: each source's fd gets a
// socket notifier, and work posted to the main loop from any thread is run
// by a queued call on the main thread.
#pragma once

#include <QObject>

#include <map>
#include <memory>

#include "platform/RunLoop.h"

class QSocketNotifier;

class HMQtRunLoopDriver : public QObject, public HMRunLoopDriver {
  Q_OBJECT

 public:
  HMQtRunLoopDriver();
  ~HMQtRunLoopDriver() override;

  void addSource(CFRunLoopSourceRef source, int fd) override;
  void removeSource(CFRunLoopSourceRef source) override;
  void wake() override;

 private:
  std::map<CFRunLoopSourceRef, std::unique_ptr<QSocketNotifier>> notifiers_;
};
