// The update alert itself, as the user sees it: texts, buttons in order, the
// default button and what each answer returns.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/UpdateAlert.h"
#include "tests/app/AppTestSupport.h"

namespace {

struct Seen {
  QString text;
  QString informative;
  QStringList buttons;  // in the order they were added
  QString defaultButton;
  QString escapeButton;
  bool active = false;
};

// Runs the real alert and, once it is on screen and in front, records it
// and clicks the button titled press.
int answer(const TRNUpdateVerdict& verdict, const QString& press, Seen& seen) {
  hmapptest::TestApplication();
  int ticks = 0;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    // Given time to come to the front; the check below tells if it never did.
    if (!box->isActiveWindow() && ++ticks < 300) return;
    poll.stop();
    seen.text = box->text();
    seen.informative = box->informativeText();
    for (QAbstractButton* button : box->buttons()) seen.buttons << button->text();
    seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
    seen.escapeButton = box->escapeButton() ? box->escapeButton()->text() : QString();
    seen.active = box->isActiveWindow();
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == press) button->click();
    }
  });
  poll.start();
  return HMRunUpdateAlert(verdict);
}

TEST(UpdateAlert, ButtonsTitlesDefaultAndAnswers) {
  TRNUpdateVerdict available;
  available.setKind(1);
  available.setTitle("Hollowmere 2.0 is available.");
  available.setMessage("You have 1.0.0.");
  TRNUpdateVerdict upToDate;
  upToDate.setKind(0);
  upToDate.setTitle("Hollowmere is up to date.");
  upToDate.setMessage("You have version 1.0.0 (100), the newest one.");

  struct Case {
    const char* name;
    const TRNUpdateVerdict* verdict;
    QString press;
    QStringList buttons;
    QString defaultButton;
    QString escapeButton;
    int result;
  };
  const Case kCases[] = {
      {"download", &available, "Download", {"Download", "Later"}, "Download", "Later", 1},
      {"later", &available, "Later", {"Download", "Later"}, "Download", "Later", 2},
      {"up to date", &upToDate, "OK", {"OK"}, "OK", "OK", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Seen seen;
    EXPECT_EQ(answer(*c.verdict, c.press, seen), c.result);
    EXPECT_EQ(seen.text.toStdString(), c.verdict->title());
    EXPECT_EQ(seen.informative.toStdString(), c.verdict->message());
    EXPECT_EQ(seen.buttons, c.buttons);
    EXPECT_EQ(seen.defaultButton, c.defaultButton);
    EXPECT_EQ(seen.escapeButton, c.escapeButton);
    EXPECT_TRUE(seen.active) << "the alert came to the front";
  }
}

// Web addresses read as links: the product page of the "couldn't check"
// message and the download address under an offered update; texts from the
// feed are never markup.
TEST(UpdateAlert, AddressesAreLinks) {
  TRNUpdateVerdict unusable;
  unusable.setKind(3);
  unusable.setMessage("Try again later, or get the newest version at https://hollowmere.org.");
  TRNUpdateVerdict available;
  available.setKind(1);
  available.setMessage("You have <b>1.0</b>.");
  struct Case {
    const char* name;
    const TRNUpdateVerdict* verdict;
    QString html;
  };
  const Case kCases[] = {
      {"product page", &unusable,
       "Try again later, or get the newest version at <a "
       "href=\"https://hollowmere.org\">https://hollowmere.org</a>."},
      {"download address", &available,
       "You have &lt;b&gt;1.0&lt;/b&gt;.<br><a href=\"https://example.test/dl\">https://example.test/dl</a>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HMUpdateAlertInformativeText(*c.verdict, "https://example.test/dl"), c.html);
  }

  // On screen the link is one the browser opens.
  hmapptest::TestApplication();
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->openExternalLinks());
    EXPECT_EQ(label->textFormat(), Qt::RichText);
    EXPECT_NE(label->text().indexOf("<a href=\"https://example.test/dl\">"), -1);
    box->buttons().first()->click();
  });
  HMRunUpdateAlert(available, "https://example.test/dl");
}

}  // namespace
