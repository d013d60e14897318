// The settings window: shortcut, Accessibility state, auto-close and open at
// login; and the decision whether the auto-closer runs.
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <initializer_list>

#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "app/Appearance.h"
#include "app/DisplayName.h"
#include "app/LabelColors.h"
#include "app/PlatformWords.h"
#include "app/OnDesktop.h"
#include "app/RecorderTexts.h"
#include "app/WindowPlacement.h"
#include "autoclose/AutoCloseRules.h"
#include "autoclose/AutoCloser.h"
#include "ax/AXHelpers.h"
#include "engine/NotificationCenterApplication.h"
#include "logs/Log.h"
#include "logs/StatePaths.h"
#include "platform/LoginItem.h"
#include "platform/UserDefaults.h"

namespace {

// The starting size given to HMFitWindow. The width also sets the room for the notes: 420 less the
// two side margins of 24 leaves 372.
constexpr int kContentWidth = 420;
constexpr int kContentHeight = 280;

}  // namespace

// Builds the window on the first call only and keeps it in settingsWindow_. Later calls refresh
// its values and bring the same window to the front.
void HMAppDelegate::showSettingsWindow(QObject*) {
  if (!settingsWindow_) {
    auto* window = new QWidget(
        nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    // Closing only hides the window. The label and checkbox pointers kept in the delegate
    // therefore stay valid for updateSettingsState and the next showing.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(tr("%1 Settings").arg(QString::fromStdString(HMAppDisplayName())));

    settingsContent_ = HMScrollingContent(window);
    auto* stack = new QVBoxLayout(settingsContent_);
    stack->setContentsMargins(24, 22, 24, 22);
    stack->setSpacing(8);
    stack->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    stack->addWidget(labelWithString(tr("Shortcut"), 13, QFont::DemiBold));
    auto* shortcutRow = new QHBoxLayout();
    shortcutRow->setSpacing(10);
    // Starts empty; updateSettingsState fills it in before the window is shown.
    shortcutValueLabel_ = labelWithString(QString(), 15, QFont::Medium);
    shortcutValueLabel_->setWordWrap(false);
    recordButton_ = new QPushButton(HMTr(kHMRecordButtonTitle));
    auto* clearButton = new QPushButton(tr("Clear"));
    shortcutRow->addWidget(shortcutValueLabel_);
    shortcutRow->addWidget(recordButton_);
    shortcutRow->addWidget(clearButton);
    shortcutRow->addStretch(1);
    stack->addLayout(shortcutRow);

    shortcutNoteLabel_ = labelWithString(HMShortcutNote(HMOnDesktop()), 12, QFont::Normal);
    HMSetLabelColor(shortcutNoteLabel_, HMSecondaryLabelColor());
    stack->addWidget(shortcutNoteLabel_);
    // The layout already puts 8 between neighbours, so 10 more makes a gap of 18 between sections.
    stack->addSpacing(18 - 8);

    stack->addWidget(labelWithString(HMAccessibilityHeading(HMOnDesktop()), 13, QFont::DemiBold));
    auto* accessibilityRow = new QHBoxLayout();
    accessibilityRow->setSpacing(10);
    settingsAccessibilityLabel_ = labelWithString(QString(), 13, QFont::Normal);
    settingsAccessibilityLabel_->setWordWrap(false);
    auto* setupButton = new QPushButton(HMAccessibilityButton(HMOnDesktop()));
    accessibilityRow->addWidget(settingsAccessibilityLabel_);
    accessibilityRow->addWidget(setupButton);
    accessibilityRow->addStretch(1);
    stack->addLayout(accessibilityRow);
    stack->addSpacing(18 - 8);

    autoCloseCheckbox_ = new QCheckBox(tr("Close Shortcuts Automation Banners"));
    stack->addWidget(autoCloseCheckbox_);
    // Outside the product flavor this checkbox is never made and its pointer stays null, which is
    // why its later uses test for it.
    if (HMIsProductFlavor()) {
      openAtLoginCheckbox_ = new QCheckBox(tr("Open at Login"));
      stack->addWidget(openAtLoginCheckbox_);
    }
    stack->addStretch(1);

    connect(recordButton_, &QPushButton::clicked, this, [this] { toggleRecording(recordButton_); });
    connect(clearButton, &QPushButton::clicked, this, [this, clearButton] { clearShortcut(clearButton); });
    connect(setupButton, &QPushButton::clicked, this, [this, setupButton] { showSetupWindow(setupButton); });
    // clicked is emitted for the user's action but not for setChecked, so a refresh in
    // updateSettingsState does not run the toggle and write the setting again.
    connect(autoCloseCheckbox_, &QCheckBox::clicked, this, [this] { toggleAutoClose(autoCloseCheckbox_); });
    if (openAtLoginCheckbox_) {
      connect(openAtLoginCheckbox_, &QCheckBox::clicked, this,
              [this] { toggleOpenAtLogin(openAtLoginCheckbox_); });
    }

    for (QWidget* control : std::initializer_list<QWidget*>{recordButton_, clearButton, setupButton,
                                                            autoCloseCheckbox_, openAtLoginCheckbox_}) {
      if (control) control->setFont(HMControlFont());
    }
    // Every note the recorder may show fits the note's place, the longest
    // combination named in it included.
    const bool desktop = HMOnDesktop();
    const QString longest =
        desktop ? QStringLiteral("Ctrl+Alt+Shift+Super+Backspace") : QString::fromUtf8("⌃⌥⇧⌘⌫");
    // Reserves the height before any note changes, so a longer note that wraps onto more lines
    // does not push the rows below it.
    HMReserveLabelHeight(shortcutNoteLabel_,
                         {HMShortcutNote(desktop), HMTr(kHMRecordingNote), HMRejectedNote(desktop),
                          HMTr(kHMSavedNote), HMClearedNote(desktop), HMTr(kHMRefusedNoteFormat).arg(longest),
                          HMTr(kHMUnusableNoteFormat).arg(longest)},
                         kContentWidth - 48);
    HMInstallWindowKeys(window);
    recordButton_->setFocus();
    settingsWindow_ = window;
  }

  // Runs before the window is shown, so the texts and the size that depends on them are already
  // right when it appears.
  updateSettingsState();
  HMShowCentredInFront(settingsWindow_, QGuiApplication::primaryScreen());
}

// Reads every value afresh from its source. Each widget is tested for null because the window may
// not be built yet; the auto-closer is brought up to date either way.
void HMAppDelegate::updateSettingsState() {
  if (shortcutValueLabel_) shortcutValueLabel_->setText(storedShortcutLabel());
  // Asks about this process alone. A reachable daemon, which accessibilityAvailableNow accepts,
  // does not count here.
  const bool trusted = HMIsAccessibilityTrusted(false);
  if (settingsAccessibilityLabel_) {
    settingsAccessibilityLabel_->setText(HMAccessibilityState(HMOnDesktop(), trusted));
    HMSetLabelColor(settingsAccessibilityLabel_, trusted ? HMSystemGreenColor() : HMSystemOrangeColor());
  }
  // The shortcut and the permission's state are the row's widest texts.
  if (settingsWindow_) fitSettingsWindow();
  if (openAtLoginCheckbox_) {
    // The state comes from the login item service, not from a stored wish, so a failed
    // registration shows as unchecked.
    openAtLoginCheckbox_->setChecked(HMLoginItemService::mainApp().status() == kHMLoginItemEnabled);
  }
  if (autoCloseCheckbox_) {
    autoCloseCheckbox_->setChecked(
        HMUserDefaults::standard().boolForKey(hm_settings::kAutoCloseAutomationBanners));
  }
  // The permission may have changed since the last refresh, and the auto-closer depends on it.
  updateAutoCloser();
}

// Titled and closable only: a fixed size, wider and taller than the
// platform's when the texts need it, within the screen.
void HMAppDelegate::fitSettingsWindow() {
  HMFitWindow(settingsWindow_, settingsContent_, kContentWidth, kContentHeight);
}

// Stores the wish even when the permission is missing; updateAutoCloser then leaves the closer off
// until a later call finds the process trusted. A sender that is not a checkbox counts as off.
void HMAppDelegate::toggleAutoClose(QObject* sender) {
  auto* box = qobject_cast<QCheckBox*>(sender);
  const bool on = box && box->isChecked();
  HMUserDefaults::standard().setBool(on, hm_settings::kAutoCloseAutomationBanners);
  HMAppendLog("autoClose want=%@", on ? "on" : "off");
  updateAutoCloser();
}

// Brings the auto-closer in line with the setting and the permission, both of which it needs. It
// can be called repeatedly, since a closer already on the right process is left alone.
void HMAppDelegate::updateAutoCloser() {
  const bool want = HMUserDefaults::standard().boolForKey(hm_settings::kAutoCloseAutomationBanners) &&
                    HMIsAccessibilityTrusted(false);
  if (!want) {
    // Stopped before it is let go, so it is no longer watching when the delegate drops it.
    if (autoCloser_) autoCloser_->stop();
    setAutoCloser(nullptr);
    return;
  }
  std::optional<HMRunningApplication> nc = HMNotificationCenterApplication();
  // A pid of 0 never counts as watching. If the closer holds 512 and Notification Center still
  // runs as 512, nothing is done; if it now runs as 734, the same closer is started again below.
  if (autoCloser_ && autoCloser_->pid() != 0 && nc && autoCloser_->pid() == nc->processIdentifier()) {
    return;  // already watching the Notification Center that runs now
  }
  // The rules are set once, when the closer is made; a restart reuses the closer along with them.
  if (!autoCloser_) {
    auto closer = std::make_unique<HMAutoCloser>();
    closer->setRules(HMAutoCloseRules(std::nullopt));
    setAutoCloser(std::move(closer));
  }
  autoCloser_->startForCurrentNotificationCenter();
}

// Registers or unregisters the login item at once and logs the outcome. No setting is written
// here: the service holds the state.
void HMAppDelegate::toggleOpenAtLogin(QObject* sender) {
  auto* box = qobject_cast<QCheckBox*>(sender);
  const bool on = box && box->isChecked();
  const HMLoginItemService service = HMLoginItemService::mainApp();
  std::string error;
  const bool ok = on ? service.registerAndReturnError(&error) : service.unregisterAndReturnError(&error);
  HMAppendLog("openAtLogin want=%@ ok=%@ status=%ld error=%@", on ? "on" : "off", ok ? "true" : "false",
              service.status(), ok || error.empty() ? "none" : error);
  // Sets the checkbox from the service's real status, so after a failure it goes back instead of
  // showing what was clicked.
  updateSettingsState();
}
