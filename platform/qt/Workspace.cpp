#include "platform/Workspace.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace {

// xdg-open falls back to a web browser for schemes nobody handles; only a
// registered scheme handler counts as accepting the URL.
bool desktopHandlesScheme(const QString& scheme) {
  QProcess query;
  query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                           QStringLiteral("x-scheme-handler/") + scheme});
  // Blocks for up to two seconds; a missing xdg-mime also ends here as false.
  if (!query.waitForFinished(2000) || query.exitCode() != 0) return false;
  return !query.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

bool HMWorkspaceOpenURL(const std::string& url) {
  if (std::optional<bool> taken = HMWorkspaceStandInOpenURL(url)) return *taken;
  QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  return parsed.isValid() && desktopHandlesScheme(parsed.scheme()) && QDesktopServices::openUrl(parsed);
}
