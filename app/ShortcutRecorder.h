// The recorder's texts and the system beep it sounds.
#pragma once

#include <cstdint>

inline constexpr const char* kHMRecordButtonTitle = "Record Shortcut";
inline constexpr const char* kHMRecordingButtonTitle = "Type Shortcut…";
inline constexpr const char* kHMRecordingNote = "Press the new shortcut. Escape cancels.";
inline constexpr const char* kHMRejectedNote = "Add Command, Option or Control, or use an F key.";
inline constexpr const char* kHMRefusedNoteFormat = "%@ is already used by another app. Try a different one.";
// A key without a place code (a multimedia key), or a combination the
// system refuses for another reason than being taken.
inline constexpr const char* kHMUnusableNoteFormat = "%@ can't be used as a shortcut. Try a different one.";
// The note under the shortcut while nothing was recorded (and again after a
// cancelled recording).
inline constexpr const char* kHMShortcutNote =
    "Works from any app. Needs at least one of Command, Option or Control, or an F key.";
inline constexpr const char* kHMSavedNote = "Saved. Works from any app.";
inline constexpr const char* kHMClearedNote = "No shortcut. Click the menu bar icon to clear notifications.";

// Sounds the system beep. The count of beeps so far lets tests hear it.
void HMSystemBeep();
uint64_t HMSystemBeepCount();
