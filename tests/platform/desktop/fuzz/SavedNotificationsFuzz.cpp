// Feeds arbitrary bytes to the reader of GNOME Shell's saved list: a list
// it reads is what GLib reads there, and what GLib holds to be well formed
// and within the bounds is read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/desktop/SavedNotifications.h"
#include "tests/platform/desktop/GLibSavedList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const hmdesktop::SavedList list =
      hmdesktop::ParseSavedNotifications({reinterpret_cast<const char*>(data), size});
  const hmtest::GLibSavedList reference =
      hmtest::GLibReadSavedList({reinterpret_cast<const char*>(data), size});
  if (list.status == hmdesktop::SavedListStatus::ok) {
    if (list.entries != reference.entries) std::abort();
  } else {
    if (list.status != hmdesktop::SavedListStatus::unreadable || !list.entries.empty()) std::abort();
    if (reference.normal && reference.withinBounds && size <= hmdesktop::kSavedListMaxBytes) std::abort();
  }
  return 0;
}
