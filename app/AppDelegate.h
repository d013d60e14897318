// The one application delegate: all user-interface state of the menu-bar
// application. Main thread only; work done elsewhere posts back before it
// touches a field.
#pragma once

#include <QFont>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/StatusOutcome.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QMessageBox;
class QAction;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
class QWidget;
class HMAutoCloser;
class HMApplicationLaunchWatch;
struct HMDismissResult;
struct HMHotKey;

// The platform event behind a status-item click: type 2 is left-mouse-up,
// 4 right-mouse-up, 0 no event; modifierFlags uses the AppKit bits
// (Shift 0x20000, Control 0x40000, Option 0x80000, Command 0x100000).
struct HMStatusItemEvent {
  long type = 0;
  unsigned long modifierFlags = 0;
};

// How often the running application looks whether the permission changed.
inline constexpr int kHMPermissionWatchMs = 500;

inline constexpr long kHMEventTypeNone = 0;
inline constexpr long kHMEventTypeLeftMouseUp = 2;
inline constexpr long kHMEventTypeRightMouseUp = 4;
inline constexpr unsigned long kHMModifierShift = 0x20000;
inline constexpr unsigned long kHMModifierControl = 0x40000;
inline constexpr unsigned long kHMModifierOption = 0x80000;
inline constexpr unsigned long kHMModifierCommand = 0x100000;

class HMAppDelegate : public QObject {
  Q_OBJECT

 public:
  HMAppDelegate();
  ~HMAppDelegate() override;
  HMAppDelegate(const HMAppDelegate&) = delete;
  HMAppDelegate& operator=(const HMAppDelegate&) = delete;

  // Launch and lifecycle.
  void applicationDidFinishLaunching(QObject* notification);

  // Status item and menu.
  void installStatusItem();
  // This process holds the permission, or the daemon's last answer said it
  // is reachable; asks the daemon again on a worker thread, and a changed
  // answer refreshes the status item and the open menu.
  bool accessibilityAvailableNow();
  bool lastDaemonAnswerReachable() const { return daemonReachable_; }
  void menuNeedsUpdate(QMenu* menu);
  void refreshStatusItem();
  // Reads the current click from the tray activation (see lastStatusItemEvent).
  void handleStatusItemClick(QObject* sender);
  // The same dispatch with the event given explicitly.
  void handleStatusItemClick(QObject* sender, const HMStatusItemEvent& event);
  void dismissNotificationsFromMenu(QObject* sender);

  // Dismiss command.
  void handleAccessDeniedIfNeeded();
  void dismissNotifications();

  // Accessibility page.
  void openAccessibilitySettings(QObject* sender);

  // Menu commands.
  void runSelfCheckFromMenu(QObject* sender);
  void quit(QObject* sender);

  // Global shortcut.
  void registerDefaultShortcut();
  void installHotKeyHandler();
  int64_t storedKeyCode();
  int64_t storedModifiers();
  QString storedShortcutLabel();
  void unregisterHotKey();
  int32_t applyStoredHotKey();

  // Setup window.
  QLabel* labelWithString(const QString& text, double size, QFont::Weight weight);
  void showSetupWindow(QObject* sender);
  void updateSetupState();
  void setupPrimaryAction(QObject* sender);

  // A window of ours is closing (setup or settings window).
  void windowWillClose(QObject* notification);

  // Settings window and update check.
  void showSettingsWindow(QObject* sender);
  void updateSettingsState();
  void checkForUpdates(QObject* sender);

  // Shortcut recorder.
  void toggleRecording(QObject* sender);
  void recordEvent(QKeyEvent* event);
  void stopRecording();
  void clearShortcut(QObject* sender);

  // Auto-close and login item switches.
  void toggleAutoClose(QObject* sender);
  void updateAutoCloser();
  void toggleOpenAtLogin(QObject* sender);

  // Field accessors: plain, no side effects.
  bool dismissInFlight() const { return dismissInFlight_; }
  bool promptedAccessibilityThisRun() const { return promptedAccessibilityThisRun_; }
  QSystemTrayIcon* statusItem() const { return statusItem_; }
  QMenu* menu() const { return menu_; }
  QAction* accessibilityMenuItem() const { return accessibilityMenuItem_; }
  HMHotKey* hotKeyRef() const { return hotKeyRef_; }
  QWidget* setupWindow() const { return setupWindow_; }
  QLabel* setupStatusLabel() const { return setupStatusLabel_; }
  QPushButton* setupPrimaryButton() const { return setupPrimaryButton_; }
  QTimer* trustPollTimer() const { return trustPollTimer_; }
  QWidget* settingsWindow() const { return settingsWindow_; }
  // The small window "Run Self-Check" shows its result in; none before.
  QMessageBox* selfCheckWindow() const { return selfCheckWindow_; }
  QLabel* shortcutValueLabel() const { return shortcutValueLabel_; }
  QLabel* shortcutNoteLabel() const { return shortcutNoteLabel_; }
  QPushButton* recordButton() const { return recordButton_; }
  QCheckBox* openAtLoginCheckbox() const { return openAtLoginCheckbox_; }
  QCheckBox* autoCloseCheckbox() const { return autoCloseCheckbox_; }
  HMAutoCloser* autoCloser() const { return autoCloser_.get(); }
  void setAutoCloser(std::unique_ptr<HMAutoCloser> value);
  QLabel* settingsAccessibilityLabel() const { return settingsAccessibilityLabel_; }
  QObject* recordMonitor() const { return recordMonitor_; }

  // The status item's title as the button would show it; a tray has no
  // title, so it is drawn into the icon and shown in the tooltip.
  QString statusItemTitle() const { return statusItemTitle_; }
  // The status item's tooltip: what a click does, and on the desktop how its
  // accessibility switch stands.
  QString toolTip() const;
  void setStatusItemTitle(const QString& title);
  // The symbol the product look uses now ("bell.slash" or
  // "exclamationmark.triangle"); empty in the personal look.
  QString statusItemImageName() const { return statusItemImageName_; }
  // What the icon shows beside its title: the working sign, the count left
  // or the outcome's sign; and the tooltip's leading line (the run under way
  // or the last outcome, kept until the next run).
  QString statusItemMark() const { return statusItemMark_; }
  QString statusLine() const { return statusLine_; }
  HMStatusLook statusItemLook() const;
  // The click that reached the tray last, as the platform event would read.
  HMStatusItemEvent lastStatusItemEvent() const { return lastStatusItemEvent_; }
  void setLastStatusItemEvent(const HMStatusItemEvent& event) { lastStatusItemEvent_ = event; }
  // How often a click popped the menu up (the tray may not exist, e.g. offscreen).
  int menuPopUpCount() const { return menuPopUpCount_; }

  // The process's whole argument list, read by the launch options
  // (defaults to QCoreApplication::arguments()).
  void setLaunchArguments(std::vector<std::string> arguments) { launchArguments_ = std::move(arguments); }
  // What "Run Self-Check" runs; the entry supplies the self-check.
  void setSelfCheckCommand(std::function<int()> command) { selfCheckCommand_ = std::move(command); }

 signals:
  // Every title the status item was given, in order.
  void statusItemTitleChanged(const QString& title);

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool handleTrayMouseEvent(QEvent* event);
  bool handleMenuKeyEquivalent(QKeyEvent* event);
  void redrawStatusItem();
  void logStatusLook();
  // The tooltip's leading line as shown, and in English for the log.
  void setStatusLine(const QString& shown, const QString& english);
  void completeDismiss(const HMDismissResult& result, int64_t elapsedMs, const QString& server);
  void askDaemonInBackground();
  void applySetupColors();
  void fitSetupWindow();
  void fitSettingsWindow();
  void snapshotWindows(const QString& directory);
  void watchPermission(bool trusted);
  // The stored shortcut's label, its key names in the session's language or
  // (translated false, for the logs) in English.
  QString shortcutLabel(bool translated);

  bool dismissInFlight_ = false;
  bool promptedAccessibilityThisRun_ = false;
  QSystemTrayIcon* statusItem_ = nullptr;
  QMenu* menu_ = nullptr;
  QAction* accessibilityMenuItem_ = nullptr;
  QAction* dismissMenuItem_ = nullptr;
  QMessageBox* selfCheckWindow_ = nullptr;
  HMHotKey* hotKeyRef_ = nullptr;
  QWidget* setupWindow_ = nullptr;
  QLabel* setupStatusLabel_ = nullptr;
  QPushButton* setupPrimaryButton_ = nullptr;
  QTimer* trustPollTimer_ = nullptr;
  QWidget* settingsWindow_ = nullptr;
  QLabel* shortcutValueLabel_ = nullptr;
  QLabel* shortcutNoteLabel_ = nullptr;
  QPushButton* recordButton_ = nullptr;
  QCheckBox* openAtLoginCheckbox_ = nullptr;
  QCheckBox* autoCloseCheckbox_ = nullptr;
  std::unique_ptr<HMAutoCloser> autoCloser_;
  QLabel* settingsAccessibilityLabel_ = nullptr;
  QObject* recordMonitor_ = nullptr;

  // Look of the status item.
  QString statusItemTitle_;
  QString statusItemImageName_;
  QString statusItemMark_;
  QString statusLine_;
  QString statusLineEnglish_;
  bool lastAvailable_ = true;
  // Takes a passing outcome sign off the icon.
  QTimer* markTimer_ = nullptr;
  QString loggedLook_;
  bool permissionTrusted_ = false;
  // How the desktop's accessibility switch stood at the last refresh ("" on
  // the simulated system).
  QString desktopAccessibility_;
  HMStatusItemEvent lastStatusItemEvent_;
  int menuPopUpCount_ = 0;

  // The thread of the run in flight (or of the last one); joined before the
  // next run and at the end. Quitting cancels the run and waits for its outcome.
  std::thread dismissWorker_;
  bool quitting_ = false;

  // The daemon's last "self-check" answer; at most one ask in flight.
  bool daemonReachable_ = false;
  bool daemonAskInFlight_ = false;
  bool daemonAskAgain_ = false;

  // Setup window parts besides the fields above.
  QLabel* setupHintLabel_ = nullptr;
  QWidget* setupContent_ = nullptr;
  QWidget* settingsContent_ = nullptr;
  bool setupAllowed_ = false;

  std::vector<std::string> launchArguments_;
  std::function<int()> selfCheckCommand_;
  // Kept for the life of the process.
  std::unique_ptr<HMApplicationLaunchWatch> launchWatch_;
  // Work posted from other threads checks that the delegate still exists.
  std::shared_ptr<int> lifeToken_ = std::make_shared<int>(0);
};
