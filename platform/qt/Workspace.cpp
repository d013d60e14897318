/*
 * Opens a URL and reports whether something accepted it. When the simulated root has a "workspace"
 * directory, nothing is launched: an accepted settings URL is appended to the "opened" file there.
 * Otherwise the URL goes to the desktop, but only after xdg-mime has named a handler for its
 * scheme.
 */
#include "platform/Workspace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include <fstream>
#include <sstream>

#include "platform/hmsim/SimRoot.h"

namespace {

constexpr const char* kSettingsScheme = "x-apple.systempreferences:";

bool isDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool settingsStandInAccepts(const std::string& workspace, const std::string& url) {
  if (url.rfind(kSettingsScheme, 0) != 0) return false;
  std::ifstream accepts(workspace + "/accepts");
  // Without an "accepts" file every settings URL passes; with one, the URL must start with one of
  // its non-empty lines, so an empty file refuses all.
  if (!accepts) return true;
  std::string prefix;
  while (std::getline(accepts, prefix)) {
    if (!prefix.empty() && url.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

bool appendLine(const std::string& path, const std::string& line) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Text and newline go out in one appending write, and a short write counts as failure.
  std::string text = line + "\n";
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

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
  std::string workspace = HMSimPath("workspace");
  if (isDirectory(workspace)) {
    return settingsStandInAccepts(workspace, url) && appendLine(workspace + "/opened", url);
  }
  QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  return parsed.isValid() && desktopHandlesScheme(parsed.scheme()) && QDesktopServices::openUrl(parsed);
}
