#include "app/Application.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/DisplayName.h"
#include "app/StatusIcon.h"
#include "app/Translations.h"
#include "logs/Log.h"
#include "logs/StatePaths.h"
#include "platform/AppInstance.h"
#include "platform/Bundle.h"
#include "platform/RunningApplications.h"
#include "platform/MainLoopDriver.h"
#include "platform/SymbolImage.h"

int HMRunApplication(int argc, char** argv, std::function<int()> selfCheck) {
  // One copy per bundle: a later launch hands over to the running one (which
  // opens its settings window) before it makes a tray icon of its own.
  const HMBundle* bundle = HMMainBundle();
  const std::string instanceName = bundle && bundle->identifier() ? *bundle->identifier() : "hollowmere";
  // The lock and the socket live in the state directory: one that the logs
  // and the daemon refuse (a link, another user's) is refused here too.
  if (std::string why; !HMEnsureStateDirectory(&why)) {
    std::fprintf(stderr, "hollowmere: not starting: %s\n", why.c_str());
    return 1;
  }
  std::string instanceError;
  std::unique_ptr<HMAppInstance> instance =
      HMAppInstance::Claim(HMStateDirectoryPath(), instanceName, &instanceError);
  if (!instance && instanceError.empty()) {
    const bool handedOver = HMHandOverToRunningInstance(HMStateDirectoryPath(), instanceName);
    HMAppendLog("launch another copy is running handedOver=%@ %@", handedOver ? "true" : "false",
                HMLaunchContextSummary());
    if (!handedOver) std::fputs("hollowmere: another copy is running and did not answer\n", stderr);
    return handedOver ? 0 : 1;
  }
  // Without the lock the program still runs, as one copy among others may.
  if (!instance) HMAppendLog("launch single-copy check unavailable error=%@", instanceError);

  // Qt takes its own options out of argv; the launch options read the whole list.
  std::vector<std::string> arguments(argv, argv + argc);
  QApplication app(argc, argv);
  // Accessory: closing the last window does not end the program.
  QApplication::setQuitOnLastWindowClosed(false);
  HMInstallTranslations();
  std::string displayName = HMAppDisplayName();
  QApplication::setApplicationName(QString::fromStdString(displayName));
  QApplication::setWindowIcon(HMApplicationIcon());
  HMRememberDesktopPalette();
  HMMainLoopDriverInstallation driver;

  auto registration = HMRegisterRunningApplication(bundle ? bundle->identifier() : std::nullopt, displayName);

  {
    HMAppDelegate delegate;
    delegate.setLaunchArguments(std::move(arguments));
    delegate.setSelfCheckCommand(std::move(selfCheck));
    if (instance) {
      instance->setOnHandOver([&delegate] {
        HMAppendLog("launch handOver from another copy; showing settings");
        delegate.showSettingsWindow(nullptr);
      });
    }
    // The end of launching: once the event loop runs.
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(nullptr); });
    (void)QApplication::exec();
    if (instance) instance->setOnHandOver({});
  }
  return 0;
}
