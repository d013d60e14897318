// GLib's reading of GNOME Shell's saved list: GLib writes the file for the
// shell, so the reader is held to what GLib makes of the same bytes.
#pragma once

#include <glib.h>

#include <string_view>
#include <vector>

#include "platform/desktop/SavedNotifications.h"

namespace hmtest {

struct GLibSavedList {
  bool normal = false;       // the bytes are GLib's normal form
  bool withinBounds = true;  // no empty app, and every id and the count within the reader's bounds
  std::vector<hmdesktop::SavedNotification> entries;
};

inline GLibSavedList GLibReadSavedList(std::string_view bytes) {
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GVariant* value = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("a(sa(sv))"), data, FALSE));
  g_bytes_unref(data);
  GLibSavedList list;
  list.normal = g_variant_is_normal_form(value);
  GVariantIter apps;
  g_variant_iter_init(&apps, value);
  const char* app = nullptr;
  GVariantIter* notifications = nullptr;
  while (g_variant_iter_next(&apps, "(&sa(sv))", &app, &notifications)) {
    const char* id = nullptr;
    GVariant* contents = nullptr;
    if (!*app || std::string_view(app).size() > hmdesktop::kSavedIdMaxBytes) list.withinBounds = false;
    while (g_variant_iter_next(notifications, "(&sv)", &id, &contents)) {
      if (std::string_view(id).size() > hmdesktop::kSavedIdMaxBytes) list.withinBounds = false;
      list.entries.push_back({app, id});
      g_variant_unref(contents);
    }
    g_variant_iter_free(notifications);
  }
  if (list.entries.size() > hmdesktop::kSavedListMaxEntries) list.withinBounds = false;
  g_variant_unref(value);
  return list;
}

}  // namespace hmtest
