// GNOME Shell's list of the application notifications it holds
// (org.gtk.Notifications), which it saves on every change as a GVariant of
// type a(sa(sv)): per application its id and, per notification, the
// notification's id and its contents. Only the ids are read; the file is
// another program's and is read as untrusted bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hmdesktop {

struct SavedNotification {
  std::string app;
  std::string id;
  bool operator==(const SavedNotification&) const = default;
};

enum class SavedListStatus {
  ok,
  absent,      // no file: the shell holds none (it removes the file when the list empties)
  unreadable,  // not a regular file, too large, or not the list's shape
};

struct SavedList {
  SavedListStatus status = SavedListStatus::absent;
  std::vector<SavedNotification> entries;
};

// Bounds on what is believed: larger files or lists are unreadable.
inline constexpr size_t kSavedListMaxBytes = 16u << 20;
inline constexpr size_t kSavedListMaxEntries = 4096;
inline constexpr size_t kSavedIdMaxBytes = 4096;

// The ids in the serialized list; any framing that does not hold, a string
// that is not UTF-8 or an id beyond the bounds makes the whole list unreadable.
SavedList ParseSavedNotifications(std::string_view bytes);

// The list at path, read without following it into anything but a regular file.
SavedList ReadSavedNotifications(const std::string& path);

// Where the shell of this user keeps it: $XDG_DATA_HOME/gnome-shell/notifications
// (~/.local/share when unset); "" without a home.
std::string SavedNotificationsPath();

}  // namespace hmdesktop
