#include "app/Application.h"

#include <QApplication>
#include <QTimer>

#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/DisplayName.h"
#include "app/StatusIcon.h"
#include "platform/Bundle.h"
#include "platform/RunningApplications.h"
#include "platform/MainLoopDriver.h"
#include "platform/SymbolImage.h"

int HMRunApplication(int argc, char** argv, std::function<int()> selfCheck) {
  // Qt takes its own options out of argv; the launch options read the whole list.
  std::vector<std::string> arguments(argv, argv + argc);
  QApplication app(argc, argv);
  // Accessory: closing the last window does not end the program.
  QApplication::setQuitOnLastWindowClosed(false);
  std::string displayName = HMAppDisplayName();
  QApplication::setApplicationName(QString::fromStdString(displayName));
  QApplication::setWindowIcon(HMApplicationIcon());
  HMRememberDesktopPalette();
  HMMainLoopDriverInstallation driver;

  const HMBundle* bundle = HMMainBundle();
  auto registration = HMRegisterRunningApplication(
      bundle ? bundle->identifier() : std::nullopt, displayName);

  {
    HMAppDelegate delegate;
    delegate.setLaunchArguments(std::move(arguments));
    delegate.setSelfCheckCommand(std::move(selfCheck));
    // The end of launching: once the event loop runs.
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(nullptr); });
    (void)QApplication::exec();
  }
  return 0;
}
