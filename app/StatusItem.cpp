// The status item (a tray icon standing in for the menu-bar button), its
// options menu, the click dispatch and the menu's simple commands.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include <unistd.h>

#include "app/AppDelegate.h"
#include "app/DisplayName.h"
#include "app/OnDesktop.h"
#include "app/StatusIcon.h"
#include "daemon/SocketClient.h"
#include "logs/Log.h"
#include "logs/StatePaths.h"
#include "platform/NotificationHost.h"
#include "platform/SymbolImage.h"

namespace {

QString displayName() { return QString::fromStdString(HMAppDisplayName()); }

constexpr int kPanelSettleMs = 500;

// How the desktop's accessibility switch stands, for the status ("" on the
// simulated system).
QString desktopAccessibilityState() {
  const std::optional<HMDesktopAccessibilitySwitch> desktop = HMDesktopAccessibility();
  if (!desktop) return QString();
  if (!desktop->busAnswers) return QStringLiteral("noBus");
  return desktop->enabled ? QStringLiteral("on") : QStringLiteral("off");
}

}  // namespace

void HMAppDelegate::installStatusItem() {
  QString name = displayName();
  statusItem_ = new QSystemTrayIcon(this);
  statusItem_->setToolTip(HMStatusItemToolTip(name, QString()));
  // The menu is never attached: the click dispatch opens it on demand.
  QObject::connect(statusItem_, &QSystemTrayIcon::activated, this,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     // Trays that report clicks as activations (not through
                     // the icon widget) give no button state: read it now.
                     HMStatusItemEvent click;
                     if (reason == QSystemTrayIcon::Trigger) {
                       click.type = kHMEventTypeLeftMouseUp;
                     } else if (reason == QSystemTrayIcon::Context) {
                       click.type = kHMEventTypeRightMouseUp;
                     } else {
                       return;
                     }
                     click.modifierFlags = HMAppKitModifierFlags(QGuiApplication::queryKeyboardModifiers());
                     lastStatusItemEvent_ = click;
                     handleStatusItemClick(statusItem_);
                   });

  menu_ = new QMenu();
  menu_->setTitle(name);
  QObject::connect(menu_, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(menu_); });

  QAction* dismiss = menu_->addAction(tr("Dismiss Notifications"));
  dismissMenuItem_ = dismiss;
  QObject::connect(dismiss, &QAction::triggered, this,
                   [this, dismiss] { dismissNotificationsFromMenu(dismiss); });
  menu_->addSeparator();
  accessibilityMenuItem_ = menu_->addAction(tr("Set Up Accessibility…"));
  QObject::connect(accessibilityMenuItem_, &QAction::triggered, this, [this] {
    // A checkable item toggles itself on a click; its state is ours to set.
    accessibilityMenuItem_->setChecked(accessibilityMenuItem_->isCheckable());
    showSetupWindow(accessibilityMenuItem_);
  });
  QAction* settings = menu_->addAction(tr("Settings…"));
  // Control stands in for the Command key of the platform's key equivalents.
  settings->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
  QObject::connect(settings, &QAction::triggered, this, [this, settings] { showSettingsWindow(settings); });
  if (HMIsProductFlavor()) {
    QAction* updates = menu_->addAction(tr("Check for Updates…"));
    QObject::connect(updates, &QAction::triggered, this, [this, updates] { checkForUpdates(updates); });
  } else {
    QAction* selfCheck = menu_->addAction(tr("Run Self-Check"));
    QObject::connect(selfCheck, &QAction::triggered, this,
                     [this, selfCheck] { runSelfCheckFromMenu(selfCheck); });
  }
  menu_->addSeparator();
  QAction* quitItem = menu_->addAction(tr("Quit %1").arg(name));
  quitItem->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
  QObject::connect(quitItem, &QAction::triggered, this, [this, quitItem] { quit(quitItem); });
}

void HMAppDelegate::menuNeedsUpdate(QMenu*) {
  if (!accessibilityMenuItem_) return;
  // A desktop's menus show a command's key combination beside it; the
  // global shortcut is that of "Dismiss Notifications".
  if (dismissMenuItem_ && HMOnDesktop()) {
    const QString title = tr("Dismiss Notifications");
    dismissMenuItem_->setText(storedKeyCode() >= 0 ? title + QLatin1Char('\t') + storedShortcutLabel()
                                                   : title);
  }
  bool available = accessibilityAvailableNow();
  if (HMOnDesktop()) {
    accessibilityMenuItem_->setText(available ? tr("Assistive Technologies On")
                                              : tr("Turn On Assistive Technologies…"));
  } else {
    accessibilityMenuItem_->setText(available ? tr("Accessibility Allowed") : tr("Set Up Accessibility…"));
  }
  // Checkable only while on: Qt styles draw an empty box for an unchecked
  // item, where the platform's menu shows nothing.
  accessibilityMenuItem_->setCheckable(available);
  accessibilityMenuItem_->setChecked(available);
}

void HMAppDelegate::refreshStatusItem() {
  bool available = accessibilityAvailableNow();
  lastAvailable_ = available;
  if (HMIsProductFlavor()) {
    statusItemImageName_ =
        available ? QStringLiteral("bell.slash") : QStringLiteral("exclamationmark.triangle");
    // A run in flight keeps its run title or count.
    if (!dismissInFlight_) setStatusItemTitle(QString());
  } else {
    statusItemImageName_.clear();
    if (!dismissInFlight_) setStatusItemTitle(available ? QStringLiteral("HM") : QStringLiteral("HM!"));
  }
  if (dismissInFlight_) redrawStatusItem();
  // On the desktop the status also says how its own switch stands.
  desktopAccessibility_ = desktopAccessibilityState();
  if (desktopAccessibility_.isEmpty()) {
    HMAppendLog("refreshStatusItem available=%@ visible=true", available ? "true" : "false");
  } else {
    HMAppendLog("refreshStatusItem available=%@ visible=true desktopAccessibility=%@",
                available ? "true" : "false", desktopAccessibility_.toStdString());
  }
  if (statusItem_) statusItem_->setToolTip(toolTip());
}

void HMAppDelegate::setStatusItemTitle(const QString& title) {
  statusItemTitle_ = title;
  redrawStatusItem();
  emit statusItemTitleChanged(title);
}

HMStatusLook HMAppDelegate::statusItemLook() const {
  if (dismissInFlight_) return HMStatusLook::working;
  if (!statusItemMark_.isEmpty()) return HMStatusLook::outcome;
  return lastAvailable_ ? HMStatusLook::ready : HMStatusLook::unavailable;
}

void HMAppDelegate::redrawStatusItem() {
  logStatusLook();
  if (!statusItem_) return;
  const QString text = HMStatusIconText(statusItemTitle_, statusItemMark_);
  if (statusItemImageName_.isEmpty() && text.isEmpty()) return;
  QColor tint = HMTemplateTintColor(statusItem_->geometry());
  statusItem_->setIcon(HMStatusIcon(statusItemImageName_, text, tint));
  statusItem_->setToolTip(toolTip());
  if (!statusItem_->isVisible()) {
    statusItem_->show();
    // The tray places the icon a moment later; tint it for that panel then.
    QTimer::singleShot(kPanelSettleMs, this, [this] { redrawStatusItem(); });
  }
}

void HMAppDelegate::logStatusLook() {
  // One line per change of what the icon shows, written as it is drawn.
  const QString look =
      QStringLiteral("look=%1 image=%2 badge=%3 line=%4")
          .arg(QString::fromLatin1(HMStatusLookName(statusItemLook())),
               statusItemImageName_.isEmpty() ? QStringLiteral("none") : statusItemImageName_,
               HMStatusIconText(statusItemTitle_, statusItemMark_).isEmpty()
                   ? QStringLiteral("none")
                   : HMStatusIconText(statusItemTitle_, statusItemMark_),
               statusLineEnglish_.isEmpty() ? QStringLiteral("none") : statusLineEnglish_);
  if (look == loggedLook_) return;
  loggedLook_ = look;
  HMAppendDiagnostics("statusItem %@", look.toStdString());
}

void HMAppDelegate::setStatusLine(const QString& shown, const QString& english) {
  statusLine_ = shown;
  statusLineEnglish_ = english;
}

QString HMAppDelegate::toolTip() const {
  return HMStatusItemToolTip(displayName(), statusItemTitle_,
                             HMDesktopAccessibilityLine(desktopAccessibility_), statusLine_);
}

void HMAppDelegate::handleStatusItemClick(QObject* sender) {
  handleStatusItemClick(sender, lastStatusItemEvent_);
  lastStatusItemEvent_ = HMStatusItemEvent{};
}

void HMAppDelegate::handleStatusItemClick(QObject*, const HMStatusItemEvent& event) {
  unsigned long modifiers = event.modifierFlags & 0xFFFF0000UL;
  HMAppendLog("handleClick type=%ld modifiers=%lu", event.type, modifiers);
  bool wantsMenu = event.type == kHMEventTypeRightMouseUp ||
                   (event.type == kHMEventTypeLeftMouseUp && (modifiers & kHMModifierControl));
  if (wantsMenu) {
    if (!menu_) return;
    QRect item = statusItem_ ? statusItem_->geometry() : QRect();
    QPoint at = item.isValid() ? QPoint(item.left(), item.bottom() + 1) : QCursor::pos();
    ++menuPopUpCount_;
    menu_->popup(at);
    return;
  }
  dismissNotifications();
}

void HMAppDelegate::dismissNotificationsFromMenu(QObject*) { dismissNotifications(); }

namespace {

// Runs command with standard output caught in a file: the text it printed
// (written on to standard output as well) and its result.
std::pair<QString, int> runCatchingOutput(const std::function<int()>& command) {
  std::fflush(stdout);
  FILE* caught = std::tmpfile();
  const int saved = caught ? dup(STDOUT_FILENO) : -1;
  if (saved < 0 || dup2(fileno(caught), STDOUT_FILENO) < 0) {
    if (saved >= 0) close(saved);
    if (caught) std::fclose(caught);
    return {QString(), command()};
  }
  const int result = command();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string text;
  std::rewind(caught);
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, caught)) > 0;) text.append(buffer, n);
  std::fclose(caught);
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
  return {QString::fromStdString(text).trimmed(), result};
}

}  // namespace

void HMAppDelegate::runSelfCheckFromMenu(QObject*) {
  if (!selfCheckCommand_) return;
  const auto [line, result] = runCatchingOutput(selfCheckCommand_);
  // The line on standard output is for scripts; a click wants to see it.
  if (!selfCheckWindow_) {
    selfCheckWindow_ = new QMessageBox(QMessageBox::Information, QString(), QString(), QMessageBox::Ok);
    selfCheckWindow_->setWindowModality(Qt::NonModal);
    selfCheckWindow_->setTextFormat(Qt::PlainText);
    selfCheckWindow_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  }
  selfCheckWindow_->setWindowTitle(tr("%1 Self-Check").arg(displayName()));
  selfCheckWindow_->setText(result == 0 ? tr("Self-check passed.") : tr("Self-check found a problem."));
  selfCheckWindow_->setInformativeText(line);
  if (auto* label = selfCheckWindow_->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    label->setTextFormat(Qt::PlainText);
  }
  selfCheckWindow_->setIcon(result == 0 ? QMessageBox::Information : QMessageBox::Warning);
  selfCheckWindow_->show();
  selfCheckWindow_->raise();
  selfCheckWindow_->activateWindow();
  HMAppendLog("selfCheck shown status=%d", result);
}
