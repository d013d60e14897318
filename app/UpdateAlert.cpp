/*
 * Builds and runs the message box for an update verdict. HMMakeUpdateAlert sets the texts and the
 * one or two buttons, taking its rich text from HMUpdateAlertInformativeText; HMRunUpdateAlert
 * shows the box modally and turns the clicked button into 1 or 2. The title is shown as plain text
 * and the message is HTML-escaped, so that only the addresses linked() finds become links.
 */
#include "app/UpdateAlert.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/DisplayName.h"
#include "app/PlatformWords.h"

namespace {

constexpr const char* kHMDownloadButton = QT_TRANSLATE_NOOP("HMAppDelegate", "Download");
constexpr const char* kHMLaterButton = QT_TRANSLATE_NOOP("HMAppDelegate", "Later");
constexpr const char* kHMOKButton = QT_TRANSLATE_NOOP("HMAppDelegate", "OK");

}  // namespace

namespace {

// An address ends before white space, and a sentence's full stop is not part of it.
const QRegularExpression kAddress(QStringLiteral("https://[^\\s<>\"]*[^\\s<>\".,;:]"));

// Walks the matches from left to right. The position at marks the end of what is already copied,
// so the text between addresses is escaped once and none is lost; a text without an address comes
// back merely escaped.
QString linked(const QString& text) {
  QString html;
  qsizetype at = 0;
  for (QRegularExpressionMatchIterator it = kAddress.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    html += text.mid(at, match.capturedStart() - at).toHtmlEscaped();
    const QString address = match.captured().toHtmlEscaped();
    // Both places take the same escaped address, so an ampersand is escaped in the attribute and
    // in the visible text alike.
    html += QStringLiteral("<a href=\"%1\">%1</a>").arg(address);
    at = match.capturedEnd();
  }
  return html + text.mid(at).toHtmlEscaped();
}

}  // namespace

QString HMUpdateAlertInformativeText(const TRNUpdateVerdict& verdict, const std::string& downloadURL) {
  QString html = linked(QString::fromStdString(verdict.message()));
  if (verdict.offersDownload() && !downloadURL.empty()) {
    html += QStringLiteral("<br>") + linked(QString::fromStdString(downloadURL));
  }
  return html;
}

std::unique_ptr<QMessageBox> HMMakeUpdateAlert(const TRNUpdateVerdict& verdict,
                                               const std::string& downloadURL) {
  auto alert = std::make_unique<QMessageBox>();
  alert->setWindowTitle(QString::fromStdString(HMAppDisplayName()));
  alert->setTextFormat(Qt::PlainText);
  alert->setText(QString::fromStdString(verdict.title()));
  alert->setInformativeText(HMUpdateAlertInformativeText(verdict, downloadURL));
  // The informative text is rich (its links); the browser opens them.
  if (auto* label = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    // The label is found by Qt's internal object name and exists only once setInformativeText()
    // has been given some text, so this has to follow that call.
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
  }
  QPushButton* first = alert->addButton(
      verdict.offersDownload() ? HMTr(kHMDownloadButton) : HMTr(kHMOKButton), QMessageBox::AcceptRole);
  QPushButton* second =
      verdict.offersDownload() ? alert->addButton(HMTr(kHMLaterButton), QMessageBox::RejectRole) : nullptr;
  alert->setDefaultButton(first);
  // With a single button Escape means OK, and HMRunUpdateAlert then returns 1 as well: a 1 means
  // "download" only together with offersDownload().
  alert->setEscapeButton(second ? second : first);
  return alert;
}

int HMRunUpdateAlert(const TRNUpdateVerdict& verdict, const std::string& downloadURL) {
  std::unique_ptr<QMessageBox> owned = HMMakeUpdateAlert(verdict, downloadURL);
  QMessageBox& alert = *owned;
  QAbstractButton* first = alert.buttons().isEmpty() ? nullptr : alert.buttons().front();
  // The button is picked by its role, not by its place in the list: Download or OK is the one with
  // AcceptRole.
  for (QAbstractButton* button : alert.buttons()) {
    if (alert.buttonRole(button) == QMessageBox::AcceptRole) first = button;
  }
  // Raising a window that is not shown yet does nothing: once the modal
  // loop has put it on screen, bring it (and the application) to the front.
  QTimer::singleShot(0, &alert, [&alert] {
    // The alert is also the timer's context object, so this does not run on the captured reference
    // once the box is gone.
    alert.raise();
    alert.activateWindow();
  });
  alert.exec();
  return alert.clickedButton() == first ? 1 : 2;
}
