// The setup window: explains the Accessibility permission, opens System
// Settings and polls the trust once a second while it is shown.
#include "app/OnDesktop.h"
#include "app/SetupWindow.h"

#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "app/AppDelegate.h"
#include "app/Appearance.h"
#include "app/DisplayName.h"
#include "app/OnDesktop.h"
#include "app/PlatformWords.h"
#include "app/LabelColors.h"
#include "app/WindowPlacement.h"
#include "ax/AXHelpers.h"
#include "logs/Log.h"
#include "platform/Workspace.h"

namespace {

constexpr int kWindowWidth = 460;
constexpr int kInitialHeight = 360;

}  // namespace

// Accepted here means that the workspace took the address, not that the right page is showing.
// Neither caller nor log learns why an address failed.
bool HMOpenAccessibilitySettingsPane() {
  for (const char* address : kHMAccessibilitySettingsURLs) {
    QUrl url(QString::fromUtf8(address), QUrl::StrictMode);
    // An address that does not parse is skipped without a log line of its own. If the second one
    // fails too, the single opened=none line covers both.
    if (!url.isValid()) continue;
    if (HMWorkspaceOpenURL(address)) {
      HMAppendLog("openAccessibilitySettings opened=%@", address);
      return true;
    }
  }
  HMAppendLog("openAccessibilitySettings opened=none");
  return false;
}

// The strings come back translated and filled in. They are returned by position, so their order
// must follow the fields of HMSetupTexts: body, steps, hint, waiting, waitingButton. All five are
// QString, so a swapped pair would still compile and show up in the wrong place.
HMSetupTexts HMSetupWindowTexts(const QString& name, bool desktop) {
  if (desktop) {
    // In these steps %1 is the command to run, while in the body it is the application's name. The
    // hint has no placeholder.
    return {
        QCoreApplication::translate("HMAppDelegate",
                                    "%1 clears notification banners by pressing their close buttons for you. "
                                    "The desktop calls this assistive technologies. It only looks at the "
                                    "notification server's bubbles, and nothing leaves your computer.")
            .arg(name),
        QCoreApplication::translate(
            "HMAppDelegate",
            "1. Turn on assistive technologies in the desktop's accessibility settings, or run:\n%1\n2. Come "
            "back here. This window updates by itself.")
            .arg(QString::fromUtf8(kHMDesktopAccessibilityCommand)),
        QCoreApplication::translate("HMAppDelegate",
                                    "The switch is org.a11y.Status.IsEnabled on the session bus. It needs "
                                    "the desktop's accessibility bus (at-spi2-core) to be running."),
        QCoreApplication::translate("HMAppDelegate", "Waiting for assistive technologies…"),
        QCoreApplication::translate("HMAppDelegate", "Check Again")};
  }
  return {QCoreApplication::translate(
              "HMAppDelegate",
              "%1 clears notification banners by pressing their close buttons for you. macOS calls this "
              "Accessibility access. It only looks at Notification Center, and nothing leaves your Mac.")
              .arg(name),
          QCoreApplication::translate("HMAppDelegate",
                                      "1. Click Open Accessibility Settings.\n2. Turn on %1 in the list.\n3. "
                                      "Come back here. This window updates by itself.")
              .arg(name),
          QCoreApplication::translate(
              "HMAppDelegate",
              "Already on, but it still asks? Select %1 in the list, remove it with the minus button, then "
              "click Open Accessibility Settings again and turn it on.")
              .arg(name),
          QCoreApplication::translate("HMAppDelegate", "Waiting for Accessibility access…"),
          QCoreApplication::translate("HMAppDelegate", "Open Accessibility Settings")};
}

// The label is returned without a parent. The caller has to add it to a layout, which then gives
// it an owner.
QLabel* HMAppDelegate::labelWithString(const QString& text, double size, QFont::Weight weight) {
  auto* label = new QLabel(text);
  // Plain text keeps a "<" or "&" in a name or translation from being read as markup.
  label->setTextFormat(Qt::PlainText);
  // With wrapping on, a label's height depends on its width, so heights are measured for a known
  // width in showSetupWindow.
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  QFont font = QApplication::font();
  font.setPointSizeF(size);
  font.setWeight(weight);
  label->setFont(font);
  return label;
}

// Builds the window on the first call and reuses it afterwards. Every call refreshes the state,
// fits the window, brings it to the front and restarts the poll.
void HMAppDelegate::showSetupWindow(QObject*) {
  if (!setupWindow_) {
    std::string name = HMAppDisplayName();
    QString qname = QString::fromStdString(name);
    auto* window = new QWidget(
        nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Closing hides the window instead of destroying it, so setupWindow_ and the label pointers
    // still hold for the next call.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(QCoreApplication::translate("HMAppDelegate", "Set Up %1").arg(qname));
    window->resize(kWindowWidth, kInitialHeight);

    const HMSetupTexts texts = HMSetupWindowTexts(qname, HMOnDesktop());
    QLabel* heading = labelWithString(HMSetupHeading(HMOnDesktop()), 20, QFont::DemiBold);
    QLabel* body = labelWithString(texts.body, 13, QFont::Normal);
    QLabel* steps = labelWithString(texts.steps, 13, QFont::Normal);
    QLabel* hint = labelWithString(texts.hint, 12, QFont::Normal);
    // Starts empty; updateSetupState fills it before the window is shown.
    QLabel* status = labelWithString(QString(), 13, QFont::Medium);
    auto* button = new QPushButton(texts.waitingButton);
    button->setFont(HMControlFont());
    button->setDefault(true);
    QObject::connect(button, &QPushButton::clicked, this, [this, button] { setupPrimaryAction(button); });
    // A plain window has no default-button handling: Return presses it here.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
      // Qt::Key_Return is the main key and Qt::Key_Enter the keypad's, so each needs its own
      // shortcut. Both go through click() and so take the same path as the mouse.
      auto* shortcut = new QShortcut(QKeySequence(key), window);
      QObject::connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
    }

    // The layout belongs to this content widget, not to the window. fitSetupWindow later passes
    // both.
    setupContent_ = HMScrollingContent(window);
    auto* stack = new QVBoxLayout(setupContent_);
    stack->setContentsMargins(24, 22, 24, 22);
    stack->setSpacing(0);
    // Full width: an aligned label would not wrap (a long heading in German).
    stack->addWidget(heading);
    stack->addSpacing(6);
    stack->addWidget(body);
    stack->addSpacing(12);
    stack->addWidget(steps);
    stack->addSpacing(12);
    stack->addWidget(hint);
    stack->addSpacing(18);
    stack->addWidget(status);
    stack->addSpacing(12);
    stack->addWidget(button, 0, Qt::AlignLeft);
    // Spare height collects below the button, so the labels keep their spacing.
    stack->addStretch(1);

    // The waiting line and the allowed one (with the longest hint) take the
    // same room: the button stays where it is when the permission arrives.
    const bool desktop = HMOnDesktop();
    // Must stay the same source text as in updateSetupState, otherwise the height is reserved for
    // a line that is never shown.
    const QString allowed = QCoreApplication::translate("HMAppDelegate", "Allowed. %1");
    // The last argument is the width a label really gets: 460 less the 24 left and 24 right
    // margins, so 412. Change the margins and this number together.
    HMReserveLabelHeight(
        status,
        {texts.waiting, allowed.arg(HMClearHint(desktop, QString())),
         allowed.arg(HMClearHint(desktop, desktop ? QStringLiteral("Ctrl+Alt+Shift+Super+Backspace")
                                                  : QString::fromUtf8("⌃⌥⇧⌘⌫")))},
        kWindowWidth - 48);
    HMInstallWindowKeys(window);
    button->setFocus();
    setupHintLabel_ = hint;
    setupStatusLabel_ = status;
    setupPrimaryButton_ = button;
    // This pointer is also the mark that the window has been built.
    setupWindow_ = window;
  }
  // The text decides the height, so the state comes first and the fit second, both before showing.
  // The fit inside updateSetupState is skipped while the window is hidden, which is why it is
  // called here as well.
  updateSetupState();
  fitSetupWindow();

  HMShowCentredInFront(setupWindow_,
                       setupWindow_->screen() ? setupWindow_->screen() : QGuiApplication::primaryScreen());

  // Without this a second call would leave two polls running. The old timer lives until the event
  // loop deletes it, and stop() keeps it quiet until then.
  if (trustPollTimer_) {
    trustPollTimer_->stop();
    trustPollTimer_->deleteLater();
  }
  trustPollTimer_ = new QTimer(this);
  trustPollTimer_->setInterval(1000);
  QObject::connect(trustPollTimer_, &QTimer::timeout, this, [this] { updateSetupState(); });
  trustPollTimer_->start();
}

// Runs on showing, on each timer tick and from the desktop's Check Again. It works in both
// directions: if the trust is withdrawn, the waiting texts return.
void HMAppDelegate::updateSetupState() {
  bool trusted = HMIsAccessibilityTrusted(false);
  if (trusted) {
    // A negative key code means no shortcut is stored, and the hint then gets an empty label. Zero
    // counts as a stored key.
    const QString hint = HMClearHint(HMOnDesktop(), storedKeyCode() >= 0 ? storedShortcutLabel() : QString());
    if (setupStatusLabel_)
      setupStatusLabel_->setText(QCoreApplication::translate("HMAppDelegate", "Allowed. %1").arg(hint));
    if (setupPrimaryButton_)
      setupPrimaryButton_->setText(QCoreApplication::translate("HMAppDelegate", "Done"));
  } else {
    const HMSetupTexts texts = HMSetupWindowTexts(QString::fromStdString(HMAppDisplayName()), HMOnDesktop());
    if (setupStatusLabel_) setupStatusLabel_->setText(texts.waiting);
    if (setupPrimaryButton_) setupPrimaryButton_->setText(texts.waitingButton);
  }
  // Has to be set before applySetupColors, which reads it to choose the status colour.
  setupAllowed_ = trusted;
  applySetupColors();
  // The allowed line may wrap where the waiting line did not: grow with it
  // rather than squeeze the other labels.
  if (setupWindow_ && setupWindow_->isVisible()) fitSetupWindow();
  // Done on every pass, whether or not the trust has changed.
  refreshStatusItem();
}

// Uses the same fixed width that the status line's height was reserved for.
void HMAppDelegate::fitSetupWindow() { HMFitWindow(setupWindow_, setupContent_, kWindowWidth, 0); }

// Relies on the remembered setupAllowed_ instead of asking for the trust again, so the colours can
// be redone on their own.
void HMAppDelegate::applySetupColors() {
  HMSetLabelColor(setupHintLabel_, HMSecondaryLabelColor());
  HMSetLabelColor(setupStatusLabel_, setupAllowed_ ? HMSystemGreenColor() : HMSecondaryLabelColor());
}

// The trust is checked afresh at the click, not taken from the button's text. If the permission
// arrived since the last tick, the button closes the window even though it still shows the waiting
// text.
void HMAppDelegate::setupPrimaryAction(QObject* sender) {
  if (HMIsAccessibilityTrusted(false)) {
    if (setupWindow_) setupWindow_->close();
    return;
  }
  // The desktop's switch has no page to open: look again at once.
  if (HMOnDesktop()) {
    HMAppendLog("setupPrimaryAction checkAgain");
    updateSetupState();
    return;
  }
  openAccessibilitySettings(sender);
}

// Both results are dropped: the page is opened whatever the request returns, and the poll notices
// when the permission arrives.
void HMAppDelegate::openAccessibilitySettings(QObject*) {
  (void)HMRequestAccessibility(true);
  HMOpenAccessibilitySettingsPane();
}
