#include "app/UpdateAlert.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/DisplayName.h"

int HMRunUpdateAlert(const TRNUpdateVerdict& verdict) {
  QMessageBox alert;
  alert.setWindowTitle(QString::fromStdString(HMAppDisplayName()));
  alert.setText(QString::fromStdString(verdict.title()));
  alert.setInformativeText(QString::fromStdString(verdict.message()));
  QPushButton* first = alert.addButton(
      verdict.offersDownload() ? QStringLiteral("Download") : QStringLiteral("OK"), QMessageBox::AcceptRole);
  QPushButton* second =
      verdict.offersDownload() ? alert.addButton(QStringLiteral("Later"), QMessageBox::RejectRole) : nullptr;
  alert.setDefaultButton(first);
  alert.setEscapeButton(second ? second : first);
  // Raising a window that is not shown yet does nothing: once the modal
  // loop has put it on screen, bring it (and the application) to the front.
  QTimer::singleShot(0, &alert, [&alert] {
    alert.raise();
    alert.activateWindow();
  });
  alert.exec();
  return alert.clickedButton() == first ? 1 : 2;
}
