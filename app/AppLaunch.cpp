// The start-up sequence, the launch options and the Notification Center
// launch watch.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "app/Appearance.h"
#include "ax/AXHelpers.h"
#include "daemon/SocketClient.h"
#include "logs/Log.h"
#include "logs/StatePaths.h"
#include "platform/Arguments.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenterStrings.h"
#include "platform/RunLoop.h"
#include "platform/RunningApplications.h"
#include "platform/UserDefaults.h"

namespace {

// The fallback when no list was given through setLaunchArguments: Qt's own list, converted to
// UTF-8.
std::vector<std::string> processArguments() {
  std::vector<std::string> arguments;
  for (const QString& argument : QCoreApplication::arguments()) {
    arguments.push_back(argument.toStdString());
  }
  return arguments;
}

}  // namespace

void HMAppDelegate::watchPermission(bool trusted) {
  // The icon (and an open settings window) follow the permission as it is
  // granted or withdrawn, not only at the next click.
  permissionTrusted_ = trusted;
  auto* timer = new QTimer(this);
  timer->setInterval(kHMPermissionWatchMs);
  QObject::connect(timer, &QTimer::timeout, this, [this] {
    const bool now = HMIsAccessibilityTrusted(false);
    if (now == permissionTrusted_) return;
    permissionTrusted_ = now;
    HMAppendLog("accessibility changed trusted=%@", now ? "true" : "false");
    refreshStatusItem();
    if (settingsWindow_ && settingsWindow_->isVisible()) updateSettingsState();
  });
  timer->start();
}

void HMAppDelegate::applicationDidFinishLaunching(QObject*) {
  const HMBundle* bundle = HMMainBundle();
  std::string bundlePath = bundle ? bundle->bundlePath() : std::string();
  std::string executablePath = HMExecutablePath();

  bool trusted = HMIsAccessibilityTrusted(false);
  // Bounded by the client's self-check limit; later asks run on a worker.
  bool daemonReachable = HMLocalDaemonReachable();
  daemonReachable_ = daemonReachable;
  HMAppendLog(
      "applicationDidFinishLaunching bundle=%@ executable=%@ trusted=%@ daemonReachable=%@ "
      "flavor=%@ %@",
      bundlePath, executablePath, trusted ? "true" : "false", daemonReachable ? "true" : "false",
      HMFlavorName(), HMLaunchContextSummary());

  // A settings file that cannot be used counts as missing: defaults apply.
  if (std::optional<std::string> problem = HMUserDefaults::standard().storedFileProblem()) {
    HMAppendLog("settings file ignored path=%@ reason=%@", HMUserDefaults::standard().filePath(), *problem);
  }

  registerDefaultShortcut();
  installStatusItem();
  installHotKeyHandler();

  launchWatch_ = std::make_unique<HMApplicationLaunchWatch>([this](const HMRunningApplication& application) {
    if (application.bundleIdentifier() == kHMNotificationCenterBundleIdentifier) {
      updateAutoCloser();
    }
  });
  if (CFRunLoopSourceRef source = launchWatch_->source()) {
    CFRunLoopAddSource(CFRunLoopGetMain(), source, kCFRunLoopDefaultMode);
  }

  updateAutoCloser();
  applyStoredHotKey();
  refreshStatusItem();
  watchPermission(trusted);
  if (HMIsProductFlavor() && !trusted) showSetupWindow(nullptr);

  std::vector<std::string> arguments = launchArguments_.empty() ? processArguments() : launchArguments_;
  HMApplyLaunchAppearance(HMHasArgument(arguments, "--appearance-dark"));
  if (HMHasArgument(arguments, "--open-settings")) showSettingsWindow(nullptr);
  const std::optional<std::string> directory = HMArgumentValue(arguments, "--snapshot-windows");
  // The last step of the launch, so tests know the options were read.
  HMAppendDiagnostics("launch options read snapshot=%@", directory.value_or("none"));
  if (directory) {
    QString path = QString::fromStdString(*directory);
    QTimer::singleShot(HMSnapshotDelayMilliseconds(), this, [this, path] { snapshotWindows(path); });
  }
}
