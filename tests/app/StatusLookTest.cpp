// Pure pieces of the status item and the dismiss command: titles, rounding,
// modifier bits, tooltip and the drawn icons.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>
#include <QImage>

#include <set>

#include "app/AppDelegate.h"
#include "app/DismissCommand.h"
#include "app/StatusIcon.h"
#include "app/StatusOutcome.h"
#include "platform/SymbolImage.h"
#include "tests/app/AppTestSupport.h"

namespace {

// A positive count is put after the base title, with a space only if that title is not empty: "HM"
// and 3 give "HM 3", an empty base and 5 give "5". Zero or less shows the run title instead, which
// is empty for the product.
TEST(DismissTitles, ProgressTitleByFlavorAndCount) {
  struct Case {
    const char* name;
    bool product;
    int64_t count;
    QString title;
  };
  const Case kCases[] = {
      {"personal, three left", false, 3, "HM 3"},
      {"personal, one left", false, 1, "HM 1"},
      {"personal, zero", false, 0, QString::fromUtf8("HM\u2026")},
      {"personal, large", false, 1234567, "HM 1234567"},
      {"product, five left", true, 5, "5"},
      {"product, zero", true, 0, ""},
      {"product, negative", true, -2, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMProgressTitle(HMBaseStatusTitle(c.product), HMRunStatusTitle(c.product), c.count), c.title);
  }
  // The table passes these titles straight into the function under test, so their own values are
  // pinned down here.
  EXPECT_EQ(HMBaseStatusTitle(false), "HM");
  EXPECT_EQ(HMRunStatusTitle(false), QString::fromUtf8("HM\u2026"));
  EXPECT_TRUE(HMBaseStatusTitle(true).isEmpty());
  EXPECT_TRUE(HMRunStatusTitle(true).isEmpty());
}

// Each of the four keys has one bit of its own, and a combination is their sum: 0x20000 + 0x40000
// + 0x80000 + 0x100000 = 0x1E0000. A modifier without a counterpart adds nothing rather than a
// stray bit.
TEST(StatusItemEvent, QtModifiersMapToPlatformBits) {
  struct Case {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    unsigned long flags;
  };
  const Case kCases[] = {
      {"none", Qt::NoModifier, 0},
      {"shift", Qt::ShiftModifier, 0x20000},
      {"control", Qt::ControlModifier, 0x40000},
      {"alt is option", Qt::AltModifier, 0x80000},
      {"meta is command", Qt::MetaModifier, 0x100000},
      {"all four", Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, 0x1E0000},
      {"keypad carries no bit", Qt::KeypadModifier, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMAppKitModifierFlags(c.modifiers), c.flags);
  }
}

TEST(StatusItemLook, ToolTipNamesTheProgramAndLeadsWithTheTitle) {
  // With an empty title there is no first line at all, not even a blank one.
  EXPECT_EQ(HMStatusItemToolTip("Hollowmere", ""),
            "Hollowmere: click to clear notifications, right-click for options");
  EXPECT_EQ(HMStatusItemToolTip("Hollowmere Personal", "HM!"),
            "HM!\nHollowmere Personal: click to clear notifications, right-click for options");
  // On the desktop a last line tells how its accessibility switch stands.
  EXPECT_EQ(HMStatusItemToolTip("Hollowmere Personal", "HM!", HMDesktopAccessibilityLine("off")),
            "HM!\nHollowmere Personal: click to clear notifications, right-click for options\n"
            "Assistive technologies are off: turn them on to clear");
  EXPECT_EQ(HMDesktopAccessibilityLine("on"), "Assistive technologies are on");
  EXPECT_EQ(HMDesktopAccessibilityLine("noBus"), "No accessibility bus in this session");
  // An empty state gives an empty line of text.
  EXPECT_EQ(HMDesktopAccessibilityLine(""), "");
}

// What a run's end says, in the tooltip's words and by the icon's sign.
TEST(StatusOutcome, WordsAndSignForEachOutcome) {
  struct Case {
    const char* name;
    // Holds the status, then the number dismissed, then the number remaining: {Failed, 11, 2}
    // reads "Cleared 11, 2 could not be closed".
    HMDismissResult result;
    bool desktop;
    QString server;
    QString line;
    QString mark;
    bool stays;
  };
  // The status alone does not decide the words. A success with none dismissed reads like nothing
  // to clear, and a failure is worded by its two counts. Notifications left over put their number
  // in the mark, and only those rows have a mark that stays. Denied access has no mark. The server
  // name matters only on the desktop, when the server is unavailable.
  const Case kCases[] = {
      {"cleared many",
       {HMDismissStatusSuccess, 32, 0},
       false,
       "",
       "Cleared 32 notifications",
       "\u2713",
       false},
      {"cleared one", {HMDismissStatusSuccess, 1, 0}, false, "", "Cleared 1 notification", "\u2713", false},
      {"some left",
       {HMDismissStatusFailed, 11, 2},
       false,
       "",
       "Cleared 11, 2 could not be closed",
       "2",
       true},
      {"none closed",
       {HMDismissStatusFailed, 0, 5},
       false,
       "",
       "Cleared 0, 5 could not be closed",
       "5",
       true},
      {"failed, none left",
       {HMDismissStatusFailed, 4, 0},
       false,
       "",
       "Cleared 4, then the check failed",
       "!",
       false},
      {"failed, nothing seen",
       {HMDismissStatusFailed, 0, 0},
       false,
       "",
       "Could not clear notifications",
       "!",
       false},
      {"nothing", {HMDismissStatusNothing, 0, 0}, false, "", "Nothing to clear", "0", false},
      {"success with none", {HMDismissStatusSuccess, 0, 0}, true, "", "Nothing to clear", "0", false},
      {"no Notification Center",
       {HMDismissStatusNotificationCenterUnavailable, 0, 0},
       false,
       "",
       "Notification Center is not available",
       "!",
       false},
      {"desktop server named",
       {HMDismissStatusNotificationCenterUnavailable, 0, 0},
       true,
       "dunst",
       "dunst is not available",
       "!",
       false},
      {"desktop without server",
       {HMDismissStatusNotificationCenterUnavailable, 0, 0},
       true,
       "",
       "No notification server is running",
       "!",
       false},
      {"denied", {HMDismissStatusAccessDenied, 0, 0}, false, "", "Accessibility access is needed", "", false},
      {"denied on desktop",
       {HMDismissStatusAccessDenied, 0, 0},
       true,
       "",
       "Assistive technologies are off",
       "",
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMOutcomeLine(c.result, c.desktop, c.server), c.line);
    // Passing false as the last argument has to equal leaving it out, for every row.
    EXPECT_EQ(HMOutcomeLine(c.result, c.desktop, c.server, false), c.line);
    EXPECT_EQ(HMOutcomeMark(c.result), c.mark);
    EXPECT_EQ(HMOutcomeMarkStays(c.result), c.stays);
  }
  // At zero the count is dropped, so the line never says "0 left".
  EXPECT_EQ(HMWorkingLine(0), QString::fromUtf8("Clearing notifications\u2026"));
  EXPECT_EQ(HMWorkingLine(13), QString::fromUtf8("Clearing notifications\u2026 13 left"));
  // The tooltip leads with the status line when there is one.
  EXPECT_EQ(HMStatusItemToolTip("Hollowmere", "HM", "", "Nothing to clear"),
            "Nothing to clear\nHollowmere: click to clear notifications, right-click for options");
  // The space appears only between two non-empty parts; either part alone is returned unchanged.
  EXPECT_EQ(HMStatusIconText("HM", "2"), "HM 2");
  EXPECT_EQ(HMStatusIconText("", "2"), "2");
  EXPECT_EQ(HMStatusIconText("HM", ""), "HM");
}

// Pixels that are not fully transparent.
int inkedPixels(const QImage& image) {
  // Each comparison adds 0 or 1. Faint edge pixels count too, since any alpha above zero is ink.
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 0;
  return n;
}

TEST(StatusItemLook, SymbolsAreDrawnInTheTintOnly) {
  hmapptest::TestApplication();
  for (const char* name : {"bell.slash", "exclamationmark.triangle"}) {
    SCOPED_TRACE(name);
    QImage image = HMSymbolImage(name, 22, QColor(0, 0, 0));
    ASSERT_EQ(image.size(), QSize(22, 22));
    int inked = inkedPixels(image);
    // A line drawing: clearly visible, far from a filled square.
    EXPECT_GT(inked, 22 * 22 / 8);
    EXPECT_LT(inked, 22 * 22 * 3 / 4);
    // Only fully opaque pixels are collected, which leaves out the blended edges. The mask removes
    // the alpha byte, so opaque black 0xFF000000 becomes 0. Equality with {0} also fails if no
    // pixel is fully opaque.
    std::set<QRgb> colours;
    for (int y = 0; y < 22; ++y)
      for (int x = 0; x < 22; ++x)
        if (qAlpha(image.pixel(x, y)) == 255) colours.insert(image.pixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(colours, std::set<QRgb>{0});
  }
  // A name without a drawing gives a null image, not an empty square.
  EXPECT_TRUE(HMSymbolImage("bell", 22, Qt::black).isNull());
  // Guards against both names leading to the same picture.
  EXPECT_NE(HMSymbolImage("bell.slash", 22, Qt::black),
            HMSymbolImage("exclamationmark.triangle", 22, Qt::black));
}

// The image is made from a symbol name and a text, either of which may be empty. The checks cover
// text alone, symbol alone, both together and neither.
TEST(StatusItemLook, TitlesAndCountsAreDrawnIntoTheIcon) {
  hmapptest::TestApplication();
  QImage personal = HMStatusIconImage("", "HM", 22, Qt::black);
  QImage alarmed = HMStatusIconImage("", "HM!", 22, Qt::black);
  EXPECT_GT(inkedPixels(personal), 20);
  EXPECT_NE(personal, alarmed);
  QImage bell = HMStatusIconImage("bell.slash", "", 22, Qt::black);
  QImage counted = HMStatusIconImage("bell.slash", "5", 22, Qt::black);
  // Without text the result is the bare symbol, pixel for pixel, so adding a count is the only
  // thing that changes it.
  EXPECT_EQ(bell, HMSymbolImage("bell.slash", 22, Qt::black));
  EXPECT_NE(bell, counted);
  // With neither symbol nor text the square stays fully transparent.
  EXPECT_EQ(inkedPixels(HMStatusIconImage("", "", 22, Qt::black)), 0);
  // The whole text stays inside the square, however long.
  QImage running = HMStatusIconImage("", "HM 1234", 22, Qt::black);
  // Columns 0 and 21 are the outermost of the 22. Ink in either would mean that the text was cut
  // off or touches the border.
  for (int y = 0; y < 22; ++y) {
    EXPECT_EQ(qAlpha(running.pixel(0, y)), 0);
    EXPECT_EQ(qAlpha(running.pixel(21, y)), 0);
  }
}

}  // namespace

namespace {

// Samples a few points instead of comparing with a stored picture, so small changes in the drawing
// do not break it.
TEST(StatusItemLook, ApplicationIconIsTheBellOnBlue) {
  hmapptest::TestApplication();
  QIcon icon = HMApplicationIcon();
  ASSERT_FALSE(icon.isNull());
  QImage image = icon.pixmap(64, 64).toImage();
  ASSERT_EQ(image.size(), QSize(64, 64));
  // The corner lies outside the coloured shape and has to be transparent; the point near the left
  // edge at half height lies on the ground, beside the bell.
  QColor corner = image.pixelColor(0, 0);
  QColor ground = image.pixelColor(10, 32);
  EXPECT_EQ(corner.alpha(), 0);
  EXPECT_GT(ground.blue(), ground.red() + 100);
  int white = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) white += image.pixelColor(x, y).lightness() > 240;
  // More than 64 of the 4096 pixels have to be nearly white, enough to show a drawn bell and not a
  // few bright specks.
  EXPECT_GT(white, 64);
}

}  // namespace
