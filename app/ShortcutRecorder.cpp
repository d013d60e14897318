// The shortcut recorder: records the next key press as the global shortcut.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "app/LabelColors.h"
#include "app/PlatformWords.h"
#include "app/RecorderTexts.h"
#include "app/OnDesktop.h"
#include "app/ShortcutLabels.h"
#include "app/SystemBeep.h"
#include "logs/Format.h"
#include "logs/Log.h"
#include "platform/HotKey.h"
#include "platform/UserDefaults.h"

namespace {

// The local key-down monitor: every key press that reaches the application
// goes to recordEvent and goes no further.
class RecordMonitor : public QObject {
 public:
  // The filter sits on the application object, so it sees key events before the widget they are
  // meant for. The monitor has no parent; stopRecording detaches and frees it.
  explicit RecordMonitor(HMAppDelegate* delegate) : delegate_(delegate) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Qt sends this ahead of the key press. Once it is accepted, the same key arrives as an
    // ordinary KeyPress, which the next branch records.
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();  // no menu shortcut fires while recording
      return true;
    }
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // Qt reports a modifier key of its own; the platform's key-down does not.
      key->accept();
      // A modifier pressed alone is swallowed and recording goes on. Its state arrives with the
      // next real key, in that event's modifiers.
      if (!isModifierKey(key->key()) && delegate_) delegate_->recordEvent(key);
      return true;
    }
    // Releases are swallowed too, so no widget sees the release of a key whose press it never got.
    if (event->type() == QEvent::KeyRelease) return true;
    return QObject::eventFilter(watched, event);
  }

 private:
  static bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_Super_L || key == Qt::Key_Super_R || key == Qt::Key_CapsLock ||
           key == Qt::Key_NumLock || key == Qt::Key_AltGr;
  }

  QPointer<HMAppDelegate> delegate_;  // weak: a gone delegate makes this do nothing
};

// A missing label is skipped, so callers need not check for it.
void setNote(QLabel* note, const QString& text, const QColor& color) {
  if (!note) return;
  note->setText(text);
  HMSetLabelColor(note, color);
}

}  // namespace

// A set recordMonitor_ means recording is under way, so a second call cancels and puts the stored
// shortcut back in force.
void HMAppDelegate::toggleRecording(QObject*) {
  if (recordMonitor_) {
    stopRecording();
    applyStoredHotKey();
    return;
  }
  // While registered, the current combination would trigger the hot key instead of reaching the
  // recorder. Each way of ending a recording therefore calls applyStoredHotKey after
  // stopRecording.
  unregisterHotKey();
  if (recordButton_) recordButton_->setText(HMTr(kHMRecordingButtonTitle));
  setNote(shortcutNoteLabel_, HMTr(kHMRecordingNote), HMSecondaryLabelColor());
  recordMonitor_ = new RecordMonitor(this);
}

// A key press either cancels, is refused while recording goes on, or is stored and tried out, with
// the old values put back if registration fails.
void HMAppDelegate::recordEvent(QKeyEvent* event) {
  if (!event) return;
  const HMKeyPress press = HMKeyPressForEvent(event);
  // Drops Caps Lock and the keypad bit: Command with Caps Lock, 0x110000, becomes 0x100000. Escape
  // with Caps Lock on therefore still cancels.
  const uint64_t modifiers = press.modifierFlags & kHMShortcutModifierMask;

  if (press.keyCode == kHMKeyCodeEscape && modifiers == 0) {
    stopRecording();
    applyStoredHotKey();
    updateSettingsState();
    // Nothing was recorded: a warning from a rejected key would mislead.
    setNote(shortcutNoteLabel_, HMShortcutNote(HMOnDesktop()), HMSecondaryLabelColor());
    return;
  }
  if (press.keyCode == kHMKeyCodeUnknown) {
    // No virtual key code to store: say so at once, whatever the modifiers.
    HMSystemBeep();
    const std::string name = HMOnDesktop() ? HMDesktopShortcutLabel(modifiers, HMKeyNameForEvent(event))
                                           : HMShortcutLabel(modifiers, HMKeyNameForEvent(event));
    HMAppendLog("shortcut refused reason=noKeyCode label=%@",
                HMOnDesktop() ? HMDesktopShortcutLabel(modifiers, HMKeyNameForEvent(event), false) : name);
    setNote(shortcutNoteLabel_, HMTr(kHMUnusableNoteFormat).arg(QString::fromStdString(name)),
            HMSystemOrangeColor());
    return;
  }
  // Shift alone is not enough: 0x20000 & 0x1C0000 is 0, so Shift+N is refused, while Shift+F5
  // passes as a function key.
  if ((modifiers & kHMShortcutStrongModifiers) == 0 && !HMIsFunctionKey(press.keyCode)) {
    HMSystemBeep();
    setNote(shortcutNoteLabel_, HMRejectedNote(HMOnDesktop()), HMSystemOrangeColor());
    return;
  }

  HMUserDefaults& defaults = HMUserDefaults::standard();
  // Read before the writes below, for putting back if the new shortcut is refused.
  const int64_t previousCode = storedKeyCode();
  const int64_t previousModifiers = storedModifiers();
  const std::optional<std::string> previousLabel = defaults.stringForKey(hm_settings::kHotKeyKeyLabel);

  defaults.setInteger(press.keyCode, hm_settings::kHotKeyCode);
  defaults.setInteger(static_cast<int64_t>(modifiers), hm_settings::kHotKeyModifiers);
  defaults.setString(HMKeyLabelForEvent(press), hm_settings::kHotKeyKeyLabel);
  stopRecording();
  const int32_t status = applyStoredHotKey();

  if (status != 0) {
    // Taken before the old values return, since the note has to name the refused combination.
    const std::string refused = storedShortcutLabel().toStdString();
    defaults.setInteger(previousCode, hm_settings::kHotKeyCode);
    defaults.setInteger(previousModifiers, hm_settings::kHotKeyModifiers);
    if (previousLabel) defaults.setString(*previousLabel, hm_settings::kHotKeyKeyLabel);
    applyStoredHotKey();
    updateSettingsState();
    // Only a combination another client holds is "taken".
    const char* note = status == eventHotKeyExistsErr ? kHMRefusedNoteFormat : kHMUnusableNoteFormat;
    setNote(shortcutNoteLabel_, HMTr(note).arg(QString::fromStdString(refused)), HMSystemOrangeColor());
    return;
  }
  updateSettingsState();
  setNote(shortcutNoteLabel_, HMTr(kHMSavedNote), HMSecondaryLabelColor());
}

// May be called when nothing is being recorded; it then just resets the button title. It does not
// register the hot key again, which is left to the caller.
void HMAppDelegate::stopRecording() {
  if (recordMonitor_) {
    // Possibly called from inside the monitor's own filter: detach now, free later.
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(recordMonitor_);
    recordMonitor_->deleteLater();
    // Cleared at once, so a new recording can start before the old monitor is freed.
    recordMonitor_ = nullptr;
  }
  if (recordButton_) recordButton_->setText(HMTr(kHMRecordButtonTitle));
}

void HMAppDelegate::clearShortcut(QObject*) {
  stopRecording();
  // -1 marks "no shortcut". The stored modifiers and label stay as they are, so readers must test
  // the code first.
  HMUserDefaults::standard().setInteger(-1, hm_settings::kHotKeyCode);
  applyStoredHotKey();
  updateSettingsState();
  setNote(shortcutNoteLabel_, HMClearedNote(HMOnDesktop()), HMSecondaryLabelColor());
}
