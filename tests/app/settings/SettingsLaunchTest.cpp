// The product bundle's own process draws the settings window: light and dark
// snapshots through its launch options, offscreen.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/app/AppTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// The product flavor's status log under the scratch XDG_DATA_HOME.
std::string productStatusLog(const hmtest::ScratchEnv& env) {
  return env.path("home/.local/share/org.hollowmere.Hollowmere/status.log");
}

// Gives the first matching message, or an empty string while there is none, so callers can poll it
// until the line appears.
std::string snapshotLine(const std::string& log) {
  for (const std::string& message : hmapptest::LogMessages(log)) {
    if (message.rfind("snapshot window=Hollowmere Settings ", 0) == 0) return message;
  }
  return {};
}

// One run of the snapshot test. The dark flag both picks the launch option and is the expected
// outcome of the background check.
struct Look {
  const char* name;
  bool dark;
};

// Each look gets its own scratch environment, and with it its own log path and snapshot folder, so
// the dark run is judged by its own line and picture.
TEST(SettingsLaunch, SnapshotsInLightAndDark) {
  const Look kLooks[] = {{"light", false}, {"dark", true}};
  for (const Look& look : kLooks) {
    SCOPED_TRACE(look.name);
    hmtest::ScratchEnv env;
    const std::string dir = env.path("snapshots");
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    std::vector<std::string> argv{hmtest::ProductExecutable()};
    // The light run passes no appearance option at all, so it also covers what the product draws
    // by default.
    if (look.dark) argv.push_back("--appearance-dark");
    argv.insert(argv.end(), {"--open-settings", "--snapshot-windows", dir});
    hmtest::ChildProcess app(argv, {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ""}});
    ASSERT_TRUE(hmtest::WaitFor([&] { return !snapshotLine(productStatusLog(env)).empty(); }, 30))
        << app.err();
    const std::string line = snapshotLine(productStatusLog(env));
    // Only the width is fixed. The prefix stops after "420x", which leaves the height free to
    // follow the content.
    EXPECT_EQ(line.rfind("snapshot window=Hollowmere Settings size=420x", 0), 0u) << line;
    EXPECT_NE(line.find(" wrote=1"), std::string::npos) << line;

    // The setup window opens first (no permission), the settings window last.
    QImage image(QString::fromStdString(dir + "/01-Hollowmere Settings.png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 420);
    // Samples four pixels in from the bottom right corner, where plain window background is
    // expected rather than a control or the outermost edge.
    const QColor background = image.pixelColor(image.width() - 4, image.height() - 4);
    // QColor lightness runs from 0 to 255, so 128 splits it in half. Comparing the result with the
    // flag lets one line demand a dark background in one run and a light one in the other.
    EXPECT_EQ(background.lightness() < 128, look.dark) << background.name().toStdString();
  }
}

// Gives the first shortcut registration as a whole line, or an empty string if there is none. The
// bad file cases compare this line with the one from a launch without a settings file.
std::string hotKeyLine(const std::string& log) {
  for (const std::string& message : hmapptest::LogMessages(log)) {
    if (message.rfind("hotKey register label=", 0) == 0) return message;
  }
  return {};
}

// Writes bytes as a big-endian number of width bytes.
std::string bigEndian(uint64_t value, size_t width) {
  std::string out(width, '\0');
  // Fills from the last byte backwards, lowest bits first: 258 in width 4 becomes 00 00 01 02. A
  // value too large for the width silently loses its high bytes, so the width must fit the largest
  // offset or index written.
  for (size_t i = 0; i < width; ++i) out[width - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// A binary property list of count arrays, each holding the next.
std::string deepBinaryPlist(uint64_t count) {
  std::string body = "bplist00";
  std::vector<uint64_t> offsets;
  // Every array but the last is five bytes, the marker for one element and a four-byte index of
  // the next object. The offset is noted before the bytes are added, because the table at the end
  // must point at the marker.
  for (uint64_t i = 0; i + 1 < count; ++i) {
    offsets.push_back(body.size());
    body += '\xA1' + bigEndian(i + 1, 4);
  }
  offsets.push_back(body.size());
  // The innermost array is empty, which ends the chain.
  body += '\xA0';
  const uint64_t table = body.size();
  for (uint64_t offset : offsets) body += bigEndian(offset, 4);
  // The trailer is always 32 bytes: six zeros, the sizes of an offset and of an object index, then
  // the object count, the top object and the table's position. For 100000 arrays the table starts
  // at 500004 and the file has 900036 bytes, below the 1048576 limit, so the depth is what gets it
  // refused.
  return body + std::string(6, '\0') + "\x04\x04" + bigEndian(count, 8) + bigEndian(0, 8) +
         bigEndian(table, 8);
}

// {"HMHotKeyKeyLabel": "é<NUL>x"} in the binary form, the text in UTF-16.
std::string binaryPlistWithNulInText() {
  std::string body = "bplist00";
  const uint64_t dict = body.size();
  // A dictionary with one entry, whose key is object 1 and whose value is object 2. The order of
  // the offset table below must match these indexes.
  body += std::string("\xD1\x01\x02", 3);
  const uint64_t key = body.size();
  body +=
      "\x51"
      "HMHotKeyKeyLabel";
  // The key has 16 characters, but a marker's low half holds lengths only up to 14. The marker
  // therefore becomes 5F, and an integer object (10 hex, then the value 10 hex, which is 16) is
  // inserted after it to carry the length.
  body[key] = '\x5F';
  body.insert(key + 1, std::string("\x10\x10", 2));
  // Taken after the insertion, which moved the end of the body by two bytes. The objects start at
  // 8, 11 and 30 and the table at 37, so one-byte offsets are enough.
  const uint64_t text = body.size();
  // The marker announces three UTF-16 units: 00E9, 0000 and 0078. The explicit length of 7 keeps
  // the bytes after the first NUL, where a plain C string would end.
  body += std::string("\x63\x00\xE9\x00\x00\x00x", 7);
  const uint64_t table = body.size();
  for (uint64_t offset : {dict, key, text}) body += bigEndian(offset, 1);
  return body + std::string(6, '\0') + "\x01\x01" + bigEndian(3, 8) + bigEndian(0, 8) + bigEndian(table, 8);
}

// Whatever is at the settings file's place, the application starts, logs why
// it ignores the file and runs with the defaults (the product's default
// shortcut, as a launch without any settings file shows it).
TEST(SettingsLaunch, EachBadSettingsFileLeavesTheApplicationRunningWithDefaults) {
  enum class Kind {
    none,
    nulInText,
    directory,
    deepXml,
    hugeDeepXml,
    deepBinary,
    selfHolding,
    fifo,
    tooLarge,
    devZero,
    notADict
  };
  // The reason is the exact text expected after "reason=" in the log. It stays empty for the case
  // without a file, which expects no such line.
  struct Case {
    const char* name;
    Kind kind;
    const char* reason;
  };
  // The case without a file must stay first, since it records the default shortcut line that all
  // later cases are compared with.
  const Case kCases[] = {
      {"no settings file", Kind::none, ""},
      {"a NUL inside a text", Kind::nulInText, "holds a string with a NUL"},
      {"a directory", Kind::directory, "is not a regular file"},
      {"20 000 nested arrays", Kind::deepXml, "nests deeper than 64"},
      {"200 000 nested arrays, past the size cap too", Kind::hugeDeepXml, "is larger than 1048576 bytes"},
      {"100 000 nested binary arrays", Kind::deepBinary, "nests deeper than 64"},
      {"an array holding itself a million times", Kind::selfHolding, "refers to itself"},
      {"a FIFO", Kind::fifo, "is not a regular file"},
      {"2 MB", Kind::tooLarge, "is larger than 1048576 bytes"},
      {"a link to /dev/zero", Kind::devZero, "is not a regular file"},
      {"an array, not a dictionary", Kind::notADict, "does not hold a dictionary"},
  };
  std::string defaults;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    hmtest::ScratchEnv env;
    const std::string dir = env.path("home/.config/hollowmere");
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    const std::string file = dir + "/org.hollowmere.Hollowmere.plist";
    const std::string xmlHead = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    switch (c.kind) {
      case Kind::none:
        break;
      case Kind::nulInText:
        hmtest::WriteFile(file, binaryPlistWithNulInText());
        break;
      case Kind::directory:
        ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
        break;
      case Kind::deepXml:
      case Kind::hugeDeepXml: {
        // Each level takes 15 bytes of tags. 20000 levels make about 300000 bytes and fail on
        // depth, while 200000 make about 3000000 and must be reported for their size, although
        // they are too deep as well.
        const int depth = c.kind == Kind::deepXml ? 20000 : 200000;
        std::string deep = xmlHead;
        for (int i = 0; i < depth; ++i) deep += "<array>";
        for (int i = 0; i < depth; ++i) deep += "</array>";
        hmtest::WriteFile(file, deep + "</plist>");
        break;
      }
      case Kind::selfHolding:
        hmtest::WriteFile(file, hmtest::SelfHoldingPropertyList());
        break;
      case Kind::deepBinary:
        hmtest::WriteFile(file, deepBinaryPlist(100000));
        break;
      case Kind::fifo:
        // Nobody opens the writing end, so a plain blocking open for reading would hang the
        // application at startup and the wait below would fail.
        ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        break;
      case Kind::tooLarge:
        // 2 << 20 is 2097152 characters, twice the limit, in a flat and otherwise ordinary
        // dictionary, so size is the only reason to refuse it.
        hmtest::WriteFile(file, xmlHead + "<dict><key>a</key><string>" + std::string(2 << 20, 'a') +
                                    "</string></dict></plist>");
        break;
      case Kind::devZero:
        // Reading this device never reaches an end, so the application has to judge the file's
        // type and not rely on reading it to the end.
        ASSERT_EQ(symlink("/dev/zero", file.c_str()), 0);
        break;
      case Kind::notADict:
        hmtest::WriteFile(file, xmlHead + "<array/></plist>");
        break;
    }
    hmtest::ChildProcess app(hmtest::WithAddressSpaceCap({hmtest::ProductExecutable()}),
                             {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ""}});
    const std::string log = productStatusLog(env);
    // The log is read only once after this wait. The line about the ignored file and the shortcut
    // registration must therefore be logged before the first refreshStatusItem line.
    ASSERT_TRUE(hmtest::WaitFor(
        [&] {
          for (const std::string& m : hmapptest::LogMessages(log))
            if (m.rfind("refreshStatusItem", 0) == 0) return true;
          return false;
        },
        30))
        << app.err();
    // The log line alone could come from a process that has died since.
    EXPECT_TRUE(app.running()) << app.err();
    // Collects all matches instead of the first, so a file reported twice fails the count below.
    std::vector<std::string> ignored;
    for (const std::string& m : hmapptest::LogMessages(log))
      if (m.rfind("settings file ignored ", 0) == 0) ignored.push_back(m);
    if (c.kind == Kind::none) {
      EXPECT_TRUE(ignored.empty());
      defaults = hotKeyLine(log);
      // Without this check, a shortcut line missing from every launch would compare equal as empty
      // strings in the later cases.
      EXPECT_FALSE(defaults.empty());
    } else {
      ASSERT_EQ(ignored.size(), 1u);
      EXPECT_EQ(ignored[0], "settings file ignored path=" + file + " reason=" + c.reason);
      EXPECT_EQ(hotKeyLine(log), defaults);
    }
    app.stop();
  }
}

}  // namespace
