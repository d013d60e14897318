// The global shortcut: defaults, registration and presses.
#include "app/GlobalShortcut.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <map>

#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "app/PlatformWords.h"
#include "app/OnDesktop.h"
#include "app/ShortcutLabels.h"
#include "platform/MacKeyCodes.h"
#include "logs/Log.h"
#include "logs/StatePaths.h"
#include "platform/UserDefaults.h"

namespace {

// The sum of the AppKit bits 0x40000 (Control), 0x80000 (Option) and 0x100000 (Command); Shift,
// 0x20000, is not in it.
constexpr int64_t kProductDefaultModifiers = 1835008;  // Control, Option and Command

}  // namespace

OSStatus HMHotKeyPressed(EventHandlerCallRef, EventRef event, void* userData) {
  EventHotKeyID identifier{0, 0};
  OSStatus status = GetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, nullptr,
                                      sizeof identifier, nullptr, &identifier);
  if (status != noErr || identifier.signature != kHMHotKeySignature || identifier.id != kHMHotKeyIdentifier) {
    return eventNotHandledErr;
  }
  // The queued work can outlive the delegate. The QPointer turns null when the delegate is
  // destroyed, so a late press is then logged and nothing more.
  QPointer<HMAppDelegate> delegate(static_cast<HMAppDelegate*>(userData));
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [delegate] {
        HMAppendLog("hotKeyPressed");
        if (delegate) delegate->dismissNotifications();
      },
      Qt::QueuedConnection);
  return noErr;
}

void HMAppDelegate::registerDefaultShortcut() {
  // A negative code means "no shortcut" to shortcutLabel and applyStoredHotKey. Zero could not
  // stand for it, because 0 is the Mac key code of the A key.
  std::map<std::string, HMDefaultsValue> defaults{{hm_settings::kHotKeyCode, int64_t{-1}}};
  if (HMIsProductFlavor()) {
    defaults[hm_settings::kHotKeyCode] = int64_t{kHMKeyCodeN};
    defaults[hm_settings::kHotKeyModifiers] = kProductDefaultModifiers;
    defaults[hm_settings::kHotKeyKeyLabel] = std::string("N");
  }
  HMUserDefaults::standard().registerDefaults(defaults);
}

// Passes this as the userData that HMHotKeyPressed casts back to HMAppDelegate, so the pointer
// given here must keep that type.
void HMAppDelegate::installHotKeyHandler() {
  const EventTypeSpec type{kEventClassKeyboard, kEventHotKeyPressed};
  InstallEventHandler(GetApplicationEventTarget(), HMHotKeyPressed, 1, &type, this, nullptr);
}

int64_t HMAppDelegate::storedKeyCode() {
  return HMUserDefaults::standard().integerForKey(hm_settings::kHotKeyCode);
}

int64_t HMAppDelegate::storedModifiers() {
  return HMUserDefaults::standard().integerForKey(hm_settings::kHotKeyModifiers);
}

QString HMAppDelegate::storedShortcutLabel() { return shortcutLabel(true); }

QString HMAppDelegate::shortcutLabel(bool translated) {
  if (storedKeyCode() < 0) return translated ? tr("None") : QStringLiteral("None");
  std::optional<std::string> keyLabel = HMUserDefaults::standard().stringForKey(hm_settings::kHotKeyKeyLabel);
  // The stored code names a place on the keyboard: what that key types in
  // the layout in use now names it (the label recorded under another layout
  // would name another key). Keys with fixed labels keep them.
  if (keyLabel && storedKeyCode() <= 0xFFFF) {
    // The bound of 0xFFFF above keeps this cast exact: 65536 would wrap to 0 and name another key.
    // Negative codes have already returned as "None".
    const auto code = static_cast<uint16_t>(storedKeyCode());
    if (std::optional<std::string> typed = HMKeyCharactersInCurrentLayout(code)) {
      // No modifiers are passed for the label, since they are written separately from the stored
      // bits below.
      keyLabel = HMKeyLabelForEvent(HMKeyPress{code, 0, *typed});
    }
  }
  const auto modifiers = static_cast<uint64_t>(storedModifiers());
  // A desktop writes its key combinations with names: Ctrl+Alt+Super+N.
  if (HMOnDesktop()) return QString::fromStdString(HMDesktopShortcutLabel(modifiers, keyLabel, translated));
  return QString::fromStdString(HMShortcutLabel(modifiers, keyLabel));
}

// Clearing the reference makes a repeated call do nothing, so one registration is never released
// twice.
void HMAppDelegate::unregisterHotKey() {
  if (!hotKeyRef_) return;
  UnregisterEventHotKey(hotKeyRef_);
  hotKeyRef_ = nullptr;
}

// Makes the registration match the stored settings. The old key is released first, so after a
// refusal no hot key is active. Returns 0 both for "no shortcut" and for success; any other value
// is the system's refusal.
int32_t HMAppDelegate::applyStoredHotKey() {
  unregisterHotKey();
  const int64_t keyCode = storedKeyCode();
  if (keyCode < 0) {
    HMAppendLog("hotKey none");
    return 0;
  }
  // The settings hold AppKit bits (Command is 0x100000), while RegisterEventHotKey expects
  // Carbon's (Command is 0x100).
  const uint32_t modifiers = HMCarbonModifiers(static_cast<uint64_t>(storedModifiers()));
  EventHotKeyRef hotKey = nullptr;
  const OSStatus status = RegisterEventHotKey(static_cast<uint32_t>(keyCode), modifiers,
                                              EventHotKeyID{kHMHotKeySignature, kHMHotKeyIdentifier},
                                              GetApplicationEventTarget(), 0, &hotKey);
  // Stays null after a refusal, so unregisterHotKey has nothing to release.
  hotKeyRef_ = status == noErr ? hotKey : nullptr;
  // The log's words stay English in every language.
  HMAppendLog("hotKey register label=%@ status=%d", shortcutLabel(false).toStdString(), status);
  return status;
}
