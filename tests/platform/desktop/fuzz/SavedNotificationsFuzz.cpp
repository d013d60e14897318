// Feeds arbitrary bytes to the reader of GNOME Shell's saved list: a list
// it reads is what GLib reads there, and what GLib holds to be well formed
// and within the bounds is read.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/desktop/SavedNotifications.h"

namespace {

struct Reference {
  bool normal = false;
  bool withinBounds = true;
  std::vector<hmdesktop::SavedNotification> entries;
};

Reference glibReading(const uint8_t* data, size_t size) {
  GBytes* bytes = g_bytes_new(data, size);
  GVariant* value = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("a(sa(sv))"), bytes, FALSE));
  g_bytes_unref(bytes);
  Reference reference;
  reference.normal = g_variant_is_normal_form(value);
  GVariantIter apps;
  g_variant_iter_init(&apps, value);
  const char* app = nullptr;
  GVariantIter* notifications = nullptr;
  while (g_variant_iter_next(&apps, "(&sa(sv))", &app, &notifications)) {
    const char* id = nullptr;
    GVariant* contents = nullptr;
    if (!*app || std::string_view(app).size() > hmdesktop::kSavedIdMaxBytes) reference.withinBounds = false;
    while (g_variant_iter_next(notifications, "(&sv)", &id, &contents)) {
      if (std::string_view(id).size() > hmdesktop::kSavedIdMaxBytes) reference.withinBounds = false;
      reference.entries.push_back({app, id});
      g_variant_unref(contents);
    }
    g_variant_iter_free(notifications);
  }
  if (reference.entries.size() > hmdesktop::kSavedListMaxEntries) reference.withinBounds = false;
  g_variant_unref(value);
  return reference;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const hmdesktop::SavedList list =
      hmdesktop::ParseSavedNotifications({reinterpret_cast<const char*>(data), size});
  const Reference reference = glibReading(data, size);
  if (list.status == hmdesktop::SavedListStatus::ok) {
    if (list.entries != reference.entries) std::abort();
  } else {
    if (list.status != hmdesktop::SavedListStatus::unreadable || !list.entries.empty()) std::abort();
    if (reference.normal && reference.withinBounds && size <= hmdesktop::kSavedListMaxBytes) std::abort();
  }
  return 0;
}
