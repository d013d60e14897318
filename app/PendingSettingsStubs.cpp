// Stand-in bodies for the shortcut, recorder, settings and update-check
// members so the application links before their own files land.
// SETTINGS HELPER: delete this file (and its line in app/CMakeLists.txt)
// when GlobalShortcut.cpp, ShortcutRecorder.cpp, SettingsWindow.cpp and
// UpdateCheck.cpp are in.
#include "app/AppDelegate.h"

#include <QString>

void HMAppDelegate::registerDefaultShortcut() {}
void HMAppDelegate::installHotKeyHandler() {}
int64_t HMAppDelegate::storedKeyCode() { return -1; }
int64_t HMAppDelegate::storedModifiers() { return 0; }
QString HMAppDelegate::storedShortcutLabel() { return QStringLiteral("None"); }
void HMAppDelegate::unregisterHotKey() {}
int32_t HMAppDelegate::applyStoredHotKey() { return 0; }
void HMAppDelegate::showSettingsWindow(QObject*) {}
void HMAppDelegate::updateSettingsState() {}
void HMAppDelegate::checkForUpdates(QObject*) {}
void HMAppDelegate::toggleRecording(QObject*) {}
void HMAppDelegate::recordEvent(QKeyEvent*) {}
void HMAppDelegate::stopRecording() {}
void HMAppDelegate::clearShortcut(QObject*) {}
void HMAppDelegate::toggleAutoClose(QObject*) {}
void HMAppDelegate::updateAutoCloser() {}
void HMAppDelegate::toggleOpenAtLogin(QObject*) {}
