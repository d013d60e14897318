// The shortcut recorder's texts, in English (shown in the session's
// language through HMTr).
#pragma once

#include <QtGlobal>

inline constexpr const char* kHMRecordButtonTitle = QT_TRANSLATE_NOOP("HMAppDelegate", "Record Shortcut");
inline constexpr const char* kHMRecordingButtonTitle = QT_TRANSLATE_NOOP("HMAppDelegate", "Type Shortcut…");
inline constexpr const char* kHMRecordingNote =
    QT_TRANSLATE_NOOP("HMAppDelegate", "Press the new shortcut. Escape cancels.");
inline constexpr const char* kHMRejectedNote =
    QT_TRANSLATE_NOOP("HMAppDelegate", "Add Command, Option or Control, or use an F key.");
inline constexpr const char* kHMRefusedNoteFormat =
    QT_TRANSLATE_NOOP("HMAppDelegate", "%1 is already used by another app. Try a different one.");
// A key without a place code (a multimedia key), or a combination the
// system refuses for another reason than being taken.
inline constexpr const char* kHMUnusableNoteFormat =
    QT_TRANSLATE_NOOP("HMAppDelegate", "%1 can't be used as a shortcut. Try a different one.");
// The note under the shortcut while nothing was recorded (and again after a
// cancelled recording).
inline constexpr const char* kHMShortcutNote = QT_TRANSLATE_NOOP(
    "HMAppDelegate", "Works from any app. Needs at least one of Command, Option or Control, or an F key.");
inline constexpr const char* kHMSavedNote = QT_TRANSLATE_NOOP("HMAppDelegate", "Saved. Works from any app.");
inline constexpr const char* kHMClearedNote =
    QT_TRANSLATE_NOOP("HMAppDelegate", "No shortcut. Click the menu bar icon to clear notifications.");

