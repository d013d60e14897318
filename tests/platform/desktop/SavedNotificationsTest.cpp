// GNOME Shell's saved list of application notifications, read as untrusted
// bytes. GLib, which writes the file for the shell, is the reference.
#include <gtest/gtest.h>

#include <glib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/desktop/SavedNotifications.h"
#include "tests/platform/desktop/GLibSavedList.h"
#include "tests/support/TestSupport.h"

namespace hmdesktop {

// GoogleTest finds this function through the namespace of its argument, so it must stay outside
// the anonymous one. A failed comparison then prints entries such as org.example.Mail/m1.
void PrintTo(const SavedNotification& entry, std::ostream* os) { *os << entry.app << '/' << entry.id; }

namespace {

struct App {
  std::string id;
  std::vector<std::string> notifications;
};

// The list as the shell saves it; each notification carries its title and,
// when asked, an icon of that many bytes (the shell keeps them inline).
std::string Serialize(const std::vector<App>& apps, size_t iconBytes = 0) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa(sv))"));
  for (const App& app : apps) {
    GVariantBuilder notifications;
    g_variant_builder_init(&notifications, G_VARIANT_TYPE("a(sv)"));
    for (const std::string& id : app.notifications) {
      GVariantBuilder contents;
      g_variant_builder_init(&contents, G_VARIANT_TYPE("a{sv}"));
      // GLib copies the text, so the temporary string may end with the statement.
      g_variant_builder_add(&contents, "{sv}", "title", g_variant_new_string(("Title of " + id).c_str()));
      if (iconBytes > 0) {
        std::string icon(iconBytes, 'i');
        // The last argument is the size of one element: single bytes make an array of type "ay",
        // copied from the local string.
        g_variant_builder_add(&contents, "{sv}", "icon",
                              g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon.data(), icon.size(), 1));
      }
      g_variant_builder_add(&contents, "{sv}", "timestamp", g_variant_new_int64(1799059820));
      // A "v" in the format takes a finished value, so the contents are ended here.
      g_variant_builder_add(&notifications, "(sv)", id.c_str(), g_variant_builder_end(&contents));
    }
    // An array in the format takes the builder itself and ends it, so notifications must not be
    // ended separately.
    g_variant_builder_add(&list, "(sa(sv))", app.id.c_str(), &notifications);
  }
  // A new value has a floating reference. Sinking it makes it ours, to be given back by the unref
  // below.
  GVariant* value = g_variant_ref_sink(g_variant_builder_end(&list));
  // The data belongs to the value and must be copied before the unref. The length is passed along
  // because the serialized bytes contain zeros, at which a plain C string would end.
  std::string bytes(static_cast<const char*>(g_variant_get_data(value)), g_variant_get_size(value));
  g_variant_unref(value);
  return bytes;
}

// The result is flat and in file order, with the application repeated for each of its
// notifications: Mail with m1 and Chat with c1, c2 and c3 give four entries. An application
// without notifications leaves no trace.
std::vector<SavedNotification> EntriesOf(const std::vector<App>& apps) {
  std::vector<SavedNotification> entries;
  for (const App& app : apps)
    for (const std::string& id : app.notifications) entries.push_back({app.id, id});
  return entries;
}

struct Case {
  const char* name;
  std::vector<App> apps;
  size_t iconBytes = 0;
};

const std::vector<Case>& Cases() {
  // A GVariant container chooses the width of its framing offsets by its own size: one byte up to
  // 255 bytes, two up to 65535, then four. An icon of 300 bytes therefore forces two-byte offsets
  // and one of 70000 four-byte ones, in the containers around it.
  static const std::vector<Case> cases = {
      {"no application", {}},
      {"one application", {{"org.example.Mail", {"m1", "m2"}}}},
      {"two applications", {{"org.example.Mail", {"m1"}}, {"org.example.Chat", {"c1", "c2", "c3"}}}},
      {"an application without notifications", {{"org.example.Mail", {}}, {"org.example.Chat", {"c1"}}}},
      {"empty and non-ASCII ids", {{"org.example.Mail", {"", "Grüße", "通知"}}}},
      // Framing offsets of two and of four bytes.
      {"offsets of two bytes", {{"org.example.Mail", {"m1", "m2", "m3"}}}, 300},
      {"offsets of four bytes", {{"org.example.Mail", {"m1", "m2"}}, {"org.example.Chat", {"c1"}}}, 70000},
  };
  return cases;
}

TEST(SavedNotifications, ReadsWhatGLibWrites) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string bytes = Serialize(c.apps, c.iconBytes);
    SavedList list = ParseSavedNotifications(bytes);
    // With no application the serialized array is zero bytes long. That is a valid empty list, so
    // empty input has to give ok and not unreadable.
    EXPECT_EQ(list.status, SavedListStatus::ok);
    EXPECT_EQ(list.entries, EntriesOf(c.apps));
  }
}

// What gnome-shell 43 saved for two notifications of one application, the
// first with a button.
TEST(SavedNotifications, ReadsTheShellsOwnFile) {
  const unsigned char saved[] = {
      0x6f, 0x72, 0x67, 0x2e, 0x65, 0x78, 0x61, 0x6d, 0x70, 0x6c, 0x65, 0x2e, 0x4d, 0x61, 0x69, 0x6c,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x6d, 0x31, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x74, 0x69, 0x74, 0x6c, 0x65, 0x00, 0x00, 0x00, 0x4d, 0x61, 0x69, 0x6c, 0x00, 0x00, 0x73, 0x06,
      0x62, 0x6f, 0x64, 0x79, 0x00, 0x00, 0x00, 0x00, 0x6f, 0x6e, 0x65, 0x00, 0x00, 0x73, 0x05, 0x00,
      0x62, 0x75, 0x74, 0x74, 0x6f, 0x6e, 0x73, 0x00, 0x6c, 0x61, 0x62, 0x65, 0x6c, 0x00, 0x00, 0x00,
      0x52, 0x65, 0x70, 0x6c, 0x79, 0x00, 0x00, 0x73, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x61, 0x63, 0x74, 0x69, 0x6f, 0x6e, 0x00, 0x00, 0x61, 0x70, 0x70, 0x2e, 0x72, 0x65, 0x70, 0x6c,
      0x79, 0x00, 0x00, 0x73, 0x07, 0x11, 0x2d, 0x2f, 0x00, 0x61, 0x61, 0x7b, 0x73, 0x76, 0x7d, 0x08,
      0x74, 0x69, 0x6d, 0x65, 0x73, 0x74, 0x61, 0x6d, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x88, 0x79, 0x3b, 0x6b, 0x00, 0x00, 0x00, 0x00, 0x00, 0x78, 0x0a, 0x10, 0x1f, 0x60, 0x7b, 0x00,
      0x61, 0x7b, 0x73, 0x76, 0x7d, 0x03, 0x00, 0x00, 0x6d, 0x32, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x74, 0x69, 0x74, 0x6c, 0x65, 0x00, 0x00, 0x00, 0x4d, 0x61, 0x69, 0x6c, 0x20, 0x32, 0x00, 0x00,
      0x73, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x74, 0x69, 0x6d, 0x65, 0x73, 0x74, 0x61, 0x6d,
      0x70, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x88, 0x79, 0x3b, 0x6b, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x78, 0x0a, 0x12, 0x33, 0x00, 0x61, 0x7b, 0x73, 0x76, 0x7d, 0x03, 0x8e, 0xd4, 0x11, 0xef,
  };
  // The length is given explicitly, since the array has zero bytes from its second row on.
  SavedList list = ParseSavedNotifications({reinterpret_cast<const char*>(saved), sizeof saved});
  EXPECT_EQ(list.status, SavedListStatus::ok);
  EXPECT_EQ(list.entries,
            (std::vector<SavedNotification>{{"org.example.Mail", "m1"}, {"org.example.Mail", "m2"}}));
}

// Every cut and every changed byte of a real list: whatever is read as a
// list is what GLib reads there, and what GLib holds to be well formed is read.
TEST(SavedNotifications, DamagedBytesAreReadAsGLibReadsThemOrRefused) {
  // Two applications, two notifications in one of them and a non-ASCII id give the damage nested
  // arrays, several offsets and multi-byte characters to hit.
  const std::string bytes = Serialize({{"org.example.Mail", {"m1", "Grüße"}}, {"org.example.Chat", {"c1"}}});
  std::vector<std::string> damaged;
  // The cuts run from nothing at all up to one byte short of the whole, so the intact list is not
  // among them.
  for (size_t cut = 0; cut < bytes.size(); ++cut) damaged.push_back(bytes.substr(0, cut));
  for (size_t at = 0; at < bytes.size(); ++at) {
    for (unsigned char to : {0x00, 0x01, 0x7f, 0x80, 0xc3, 0xff}) {
      std::string changed = bytes;
      // Writing the value that is already there would add an undamaged copy.
      if (static_cast<unsigned char>(changed[at]) == to) continue;
      changed[at] = char(to);
      damaged.push_back(changed);
    }
  }
  int refused = 0;
  for (const std::string& input : damaged) {
    SavedList list = ParseSavedNotifications(input);
    const hmtest::GLibSavedList reference = hmtest::GLibReadSavedList(input);
    // GLib puts default values in place of parts it cannot read, so damaged input still has a
    // reference to compare with. The parser may read or refuse what GLib does not call normal, but
    // what it reads must agree, and refusing is wrong once GLib finds the bytes normal.
    if (list.status == SavedListStatus::ok) {
      EXPECT_EQ(list.entries, reference.entries);
    } else {
      ++refused;
      EXPECT_EQ(list.status, SavedListStatus::unreadable);
      EXPECT_FALSE(reference.normal);
      EXPECT_TRUE(list.entries.empty());
    }
  }
  // The damage reached the framing, not only the contents nobody reads.
  EXPECT_GT(refused, 0);
}

TEST(SavedNotifications, BoundsAreRefused) {
  struct Bound {
    const char* name;
    std::vector<App> apps;
    SavedListStatus status;
  };
  std::vector<std::string> many;
  // The loop includes the bound itself, so many holds one entry too many and justEnough, without
  // the last, exactly the bound. With a bound of 3, many would be n0 to n3 and justEnough n0 to
  // n2.
  for (size_t i = 0; i <= kSavedListMaxEntries; ++i) many.push_back("n" + std::to_string(i));
  std::vector<std::string> justEnough(many.begin(), many.end() - 1);
  const Bound bounds[] = {
      {"entries at the bound", {{"org.example.Mail", justEnough}}, SavedListStatus::ok},
      {"entries beyond the bound", {{"org.example.Mail", many}}, SavedListStatus::unreadable},
      {"an id at the bound",
       {{"org.example.Mail", {std::string(kSavedIdMaxBytes, 'x')}}},
       SavedListStatus::ok},
      {"an id beyond the bound",
       {{"org.example.Mail", {std::string(kSavedIdMaxBytes + 1, 'x')}}},
       SavedListStatus::unreadable},
      // No application has an empty id: the shell could not have saved it.
      {"an empty application id", {{"", {"m1"}}}, SavedListStatus::unreadable},
  };
  for (const Bound& b : bounds) {
    SCOPED_TRACE(b.name);
    SavedList list = ParseSavedNotifications(Serialize(b.apps));
    EXPECT_EQ(list.status, b.status);
    if (b.status == SavedListStatus::ok) {
      EXPECT_EQ(list.entries, EntriesOf(b.apps));
    }
  }
}

TEST(SavedNotifications, OnlyARegularFileWithinTheBoundIsRead) {
  hmtest::ScratchEnv scratch;
  const std::string saved = scratch.path("notifications");
  // Asked before anything is written there. A missing list is absent, which callers can tell from
  // one that is there but unreadable.
  EXPECT_EQ(ReadSavedNotifications(saved).status, SavedListStatus::absent);
  EXPECT_EQ(ReadSavedNotifications(saved + "/under-a-file").status, SavedListStatus::absent);

  const std::vector<App> apps = {{"org.example.Mail", {"m1"}}};
  hmtest::WriteFile(saved, Serialize(apps));
  SavedList list = ReadSavedNotifications(saved);
  EXPECT_EQ(list.status, SavedListStatus::ok);
  EXPECT_EQ(list.entries, EntriesOf(apps));

  // Beyond the bound, whatever it holds.
  const std::string large = scratch.path("large");
  hmtest::WriteFile(large, Serialize(apps));
  // Growing the file this way appends zeros after a good list, one byte past the bound, without
  // having to write them out.
  ASSERT_EQ(truncate(large.c_str(), off_t(kSavedListMaxBytes) + 1), 0);
  EXPECT_EQ(ReadSavedNotifications(large).status, SavedListStatus::unreadable);

  // A pipe with no writer would hold a blocking read for ever.
  const std::string pipe = scratch.path("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // The open as well as the read must not block: opening a pipe for reading normally waits for a
  // writer.
  EXPECT_EQ(ReadSavedNotifications(pipe).status, SavedListStatus::unreadable);
  EXPECT_EQ(ReadSavedNotifications(scratch.path("")).status, SavedListStatus::unreadable);
}

// Each step takes away the variable that the last answer came from: XDG_DATA_HOME wins while set,
// then HOME with the default .local/share.
TEST(SavedNotifications, PathFollowsTheDataHome) {
  hmtest::ScratchEnv scratch;
  setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(SavedNotificationsPath(), "/data/home/gnome-shell/notifications");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(SavedNotificationsPath(), "/home/someone/.local/share/gnome-shell/notifications");
  unsetenv("HOME");
  // With neither variable there is no base, and the answer is empty rather than a path starting at
  // the root.
  EXPECT_EQ(SavedNotificationsPath(), "");
}

}  // namespace
}  // namespace hmdesktop
