// The window snapshot of "--snapshot-windows": every visible window as a
// PNG, in the order the windows were made.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QPixmap>
#include <QSaveFile>
#include <QWidget>
#include <QWindow>

#include <map>

#include "app/AppDelegate.h"
#include "logs/Log.h"

namespace {

// Widgets in the order of the platform's window list (creation order);
// widgets without a platform window yet come last.
std::vector<QWidget*> windowsInListOrder() {
  std::map<QWindow*, QWidget*> byWindow;
  std::vector<QWidget*> unmapped;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (QWindow* handle = widget->windowHandle()) {
      byWindow[handle] = widget;
    } else {
      unmapped.push_back(widget);
    }
  }
  std::vector<QWidget*> ordered;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    auto it = byWindow.find(window);
    if (it != byWindow.end()) ordered.push_back(it->second);
  }
  ordered.insert(ordered.end(), unmapped.begin(), unmapped.end());
  return ordered;
}

bool writeAtomically(const QString& path, const QByteArray& data) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(data) != data.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

}  // namespace

void HMAppDelegate::snapshotWindows(const QString& directory) {
  long counter = 0;
  for (QWidget* window : windowsInListOrder()) {
    // Qt draws no title bar of its own: the window widget is the outermost view.
    if (!window->isVisible() || window->rect().isEmpty()) continue;
    QPixmap pixmap = window->grab(window->rect());
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    bool encoded = pixmap.save(&buffer, "PNG");
    std::string name = window->windowTitle().isEmpty() ? HMFormat("window-%ld", counter)
                                                       : window->windowTitle().toStdString();
    std::string fileName = HMFormat("%02ld-%@.png", counter, name);
    QString path = QDir(directory).filePath(QString::fromStdString(fileName));
    bool wrote = encoded && writeAtomically(path, png);
    HMAppendLog("snapshot window=%@ size=%.0fx%.0f wrote=%d", name, static_cast<double>(window->width()),
                static_cast<double>(window->height()), wrote ? 1 : 0);
    ++counter;
  }
  HMAppendDiagnostics("snapshot done windows=%ld", counter);
}
