// The windows as a user sees them, drawn by the test command's snapshot
// helper: every text readable in the light and the dark look, every window
// on a 1280x800 screen at scale 2 and beside the other, German throughout
// when the session asks for it.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/app/AppTestSupport.h"
#include "tests/app/settings/XDisplay.h"
#include "tests/support/TestSupport.h"

namespace {

using Json = nlohmann::json;

double luminance(const QColor& c) {
  auto channel = [](double v) {
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The text's contrast in its rectangle: the background is the colour most
// pixels have, the text the pixel that differs most from it (the core of a
// glyph; its smoothed edges lie between the two).
double textContrast(const QImage& image, const QRect& rect) {
  std::map<QRgb, int> counts;
  const QRect inside = rect.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000];
  if (counts.empty()) return 0;
  const QRgb background = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                            return a.second < b.second;
                          })->first;
  double best = 1;
  for (const auto& [pixel, n] : counts) best = std::max(best, contrast(QColor(pixel), QColor(background)));
  return best;
}

// Runs the helper into a fresh directory; its description, or null.
Json takeShots(const hmtest::ScratchEnv& env, const std::string& name, const std::vector<std::string>& args,
               const hmtest::EnvOverrides& vars, std::string* directory) {
  *directory = env.path(name);
  hmtest::RunProcess({"/bin/mkdir", "-p", *directory}, 10);
  std::vector<std::string> argv{HM_WINDOW_SHOTS, *directory};
  argv.insert(argv.end(), args.begin(), args.end());
  hmtest::ProcessResult run = hmtest::RunProcess(argv, 60, "", vars);
  EXPECT_EQ(run.exitCode, 0) << "signal " << run.signal << ": " << run.err;
  const std::string text = hmtest::ReadFile(*directory + "/shots.json");
  Json shots = Json::parse(text, nullptr, false);
  return shots.is_array() ? shots : Json();
}

QRect rectOf(const Json& r) {
  return QRect(r[0].get<int>(), r[1].get<int>(), r[2].get<int>(), r[3].get<int>());
}

const char* const kWindows[] = {"menu", "settings", "setup", "update"};

TEST(WindowShots, EveryTextReadsAtLeast4point5To1InBothLooks) {
  hmapptest::TestApplication();
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case kCases[] = {{"light", {}}, {"dark", {"--dark"}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    hmtest::ScratchEnv env;
    std::string directory;
    const Json shots = takeShots(env, c.name, c.args, {}, &directory);
    ASSERT_TRUE(shots.is_array());
    ASSERT_EQ(shots.size(), std::size(kWindows));
    size_t measured = 0;
    for (const Json& shot : shots) {
      SCOPED_TRACE(shot["name"].get<std::string>());
      const QImage image(QString::fromStdString(directory + "/" + shot["file"].get<std::string>()));
      ASSERT_FALSE(image.isNull());
      // The look asked for: a dark window is dark.
      const QColor corner = image.pixelColor(image.width() - 2, image.height() - 2);
      EXPECT_EQ(corner.lightness() < 128, std::string(c.name) == "dark") << corner.name().toStdString();
      ASSERT_FALSE(shot["texts"].empty());
      for (const Json& text : shot["texts"]) {
        const std::string words = text["text"].get<std::string>();
        const double ratio = textContrast(image, rectOf(text["rect"]));
        EXPECT_GE(ratio, 4.5) << words;
        ++measured;
      }
    }
    EXPECT_GT(measured, 20u);
  }
}

// On a 1280x800 screen every window lies within the screen, at scale 1 and
// at scale 2, and the settings window opens beside the setup window, not on
// it (at scale 2 the screen has no room beside it: a step aside).
TEST(WindowShots, EveryWindowFitsA1280x800ScreenAtScale2) {
  hmtest::ScratchEnv env;
  hmtest::XvfbServer x("1280x800x24");
  ASSERT_TRUE(x.ok());
  hmtest::ChildProcess tray({"/usr/bin/trayer", "--edge", "top", "--align", "right", "--height", "24"});
  struct Case {
    const char* name;
    const char* language;
    int scale;
    const char* platform;  // the desktop's words are longer than the simulated system's
  };
  const Case kCases[] = {{"English", "", 2, "hmsim"},
                         {"German", "de", 2, "hmsim"},
                         {"English at 1", "", 1, "hmsim"},
                         {"German at 1", "de", 1, "hmsim"},
                         {"English on the desktop", "", 1, "desktop"},
                         {"German on the desktop at 2", "de", 2, "desktop"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string directory;
    const Json shots = takeShots(
        env, std::string("scale-") + c.name, {},
        {{"QT_QPA_PLATFORM", "xcb"},
         {"QT_SCALE_FACTOR", std::to_string(c.scale)},
         {"LANGUAGE", c.language},
         {"HM_PLATFORM", c.platform}},
        &directory);
    ASSERT_EQ(shots.size(), std::size(kWindows));
    std::map<std::string, QRect> frames;
    for (const Json& shot : shots) {
      const std::string name = shot["name"].get<std::string>();
      SCOPED_TRACE(name);
      EXPECT_EQ(shot["ratio"].get<double>(), c.scale);
      const QRect frame = rectOf(shot["frame"]);
      const QRect screen = rectOf(shot["screen"]);
      // Points: at scale 2 the 1280x800 screen is 640x400 of them.
      EXPECT_LE(screen.width(), 1280 / c.scale);
      EXPECT_LE(screen.height(), 800 / c.scale);
      EXPECT_TRUE(screen.contains(frame))
          << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " on "
          << screen.width() << "x" << screen.height();
      frames[name] = frame;
      // Nothing squeezed to fit: every text has the room it needs.
      for (const Json& text : shot["texts"]) EXPECT_FALSE(text["clipped"].get<bool>()) << text["text"];
    }
    if (c.scale == 1) {
      EXPECT_FALSE(frames["settings"].intersects(frames["setup"]));
    } else {
      EXPECT_GE((frames["settings"].topLeft() - frames["setup"].topLeft()).manhattanLength(), 32);
    }
  }
}

TEST(WindowShots, GermanSessionGetsGermanTexts) {
  hmtest::ScratchEnv env;
  std::string directory;
  const Json shots = takeShots(env, "german", {}, {{"LANGUAGE", "de"}}, &directory);
  ASSERT_EQ(shots.size(), std::size(kWindows));
  std::map<std::string, std::vector<std::string>> texts;
  std::map<std::string, std::string> shortcuts;
  for (const Json& shot : shots) {
    for (const Json& text : shot["texts"]) {
      texts[shot["name"].get<std::string>()].push_back(text["text"].get<std::string>());
      if (text.contains("shortcut"))
        shortcuts[text["text"].get<std::string>()] = text["shortcut"].get<std::string>();
    }
  }
  struct Case {
    const char* window;
    std::vector<std::string> shown;
  };
  const Case kCases[] = {
      {"menu",
       {"Benachrichtigungen schließen", "Bedienungshilfen einrichten …", "Einstellungen …",
        "Nach Updates suchen …", "Hollowmere beenden"}},
      {"settings",
       {"Tastenkürzel", "Tastenkürzel aufnehmen", "Entfernen", "Bedienungshilfen", "Noch nicht erlaubt",
        "Bedienungshilfen einrichten", "Banner von Kurzbefehl-Automationen schließen",
        "Beim Anmelden öffnen"}},
      {"setup", {"Bedienungshilfen erlauben", "Bedienungshilfen öffnen"}},
      {"update", {"Hollowmere 1.2.0 ist verfügbar.", "Laden", "Später"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.window);
    for (const std::string& shown : c.shown) {
      EXPECT_NE(std::find(texts[c.window].begin(), texts[c.window].end(), shown), texts[c.window].end())
          << shown;
    }
  }
  // Qt's own words too: its name of the Control key.
  EXPECT_EQ(shortcuts["Hollowmere beenden"], "Strg+Q");
  EXPECT_EQ(shortcuts["Einstellungen …"], "Strg+,");
  for (const Json& shot : shots)
    EXPECT_EQ(shot["title"].get<std::string>().find("Settings"), std::string::npos);
}

// Every text of the German translation is finished.
TEST(Translations, GermanHasNoUnfinishedText) {
  hmtest::ScratchEnv env;
  hmtest::ProcessResult run = hmtest::RunProcess({HM_LRELEASE, HM_TS_FILES, "-qm", env.path("check.qm")}, 60);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find(" finished and 0 unfinished)"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("ignored"), std::string::npos) << run.out;
}

}  // namespace
