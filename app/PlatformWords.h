// The words that differ where a Linux desktop is the platform: its names of
// the modifier keys, its tray and its assistive-technologies switch. Against
// the simulated macOS the macOS words stay. Every text is in the session's
// language.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

// A text of the application in the session's language.
QString HMTr(const char* source);

// The shortcut as the desktop writes it: "Ctrl+Alt+Shift+Super+N", keys by
// their names ("Return", "Tab", "Space", "Backspace", "Esc", "F5"). The
// modifiers are the stored AppKit bits; keyLabel the recorded key label
// ("?" when there is none). Key names in the session's language, or in
// English when translated is false (the logs).
std::string HMDesktopShortcutLabel(uint64_t modifiers, const std::optional<std::string>& keyLabel,
                                   bool translated = true);

// The note under the shortcut before anything was recorded.
QString HMShortcutNote(bool desktop);
// The note for a key press without a strong modifier.
QString HMRejectedNote(bool desktop);
// The note after the shortcut was cleared.
QString HMClearedNote(bool desktop);
// How to clear notifications once allowed: with the shortcut's label, or by
// clicking the icon when there is no shortcut (shortcut empty).
QString HMClearHint(bool desktop, const QString& shortcut);

// The settings window's Accessibility heading, its state and its button.
QString HMAccessibilityHeading(bool desktop);
QString HMAccessibilityState(bool desktop, bool allowed);
QString HMAccessibilityButton(bool desktop);
// The setup window's heading.
QString HMSetupHeading(bool desktop);
