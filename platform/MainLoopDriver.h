// Lets the application's event loop (Qt's on Linux) serve the main run loop's
// sources and posted work.
#pragma once

#include <memory>

#include "platform/RunLoop.h"

// Installs a driver for the life of the returned object (main thread, with a
// QCoreApplication in place); the main loop has no driver afterwards.
class HMMainLoopDriverInstallation {
 public:
  HMMainLoopDriverInstallation();
  ~HMMainLoopDriverInstallation();
  HMMainLoopDriverInstallation(const HMMainLoopDriverInstallation&) = delete;
  HMMainLoopDriverInstallation& operator=(const HMMainLoopDriverInstallation&) = delete;

 private:
  std::unique_ptr<HMRunLoopDriver> driver_;
};
