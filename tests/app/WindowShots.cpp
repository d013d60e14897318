// The test command's snapshot helper: opens the menu, the settings window,
// the setup window and the update alert as a user sees them, and writes
// each as a PNG with a description of where its texts are drawn.
//
//   hm_window_shots DIR [--dark]
//
// The session's language (LANGUAGE), scale (QT_SCALE_FACTOR) and display
// (QT_QPA_PLATFORM, offscreen when unset) come from the environment. DIR
// gets menu.png, settings.png, setup.png, update.png and shots.json:
//   [{"name", "file", "frame": [x, y, w, h], "screen": [x, y, w, h],
//     "ratio": device pixels per point,
//     "texts": [{"text", "rect": [x, y, w, h], "clipped", "shortcut" (menu items)}]}]
// frame and screen (its free area) in points, text rectangles in the
// image's pixels.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QThreadPool>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "app/Appearance.h"
#include "app/DisplayName.h"
#include "app/OnDesktop.h"
#include "app/Translations.h"
#include "app/UpdateAlert.h"
#include "app/UpdateFeed.h"
#include "platform/MainLoopDriver.h"

namespace {

using Json = nlohmann::json;

Json rectJson(const QRect& r) { return Json::array({r.x(), r.y(), r.width(), r.height()}); }

QRect scaled(const QRect& r, double ratio) {
  return QRect(QPoint(static_cast<int>(r.x() * ratio), static_cast<int>(r.y() * ratio)),
               QSize(static_cast<int>(r.width() * ratio), static_cast<int>(r.height() * ratio)));
}

// Where each text of window is drawn: labels, check boxes and push buttons
// (their text area, not their box), a menu's items.
Json textsOf(QWidget* window, double ratio) {
  Json texts = Json::array();
  auto add = [&](const QString& text, QWidget* owner, const QRect& local) {
    if (text.isEmpty() || !owner->isVisible() || local.isEmpty()) return false;
    const QRect inWindow(owner->mapTo(window, local.topLeft()), local.size());
    // Clipped: smaller than its text needs (a wrapping label's height for
    // its width, a control's smallest size), or reaching past the window's
    // sides, which nothing scrolls to.
    const bool clipped = (owner->hasHeightForWidth() ? owner->height() < owner->heightForWidth(owner->width())
                                                     : owner->width() < owner->minimumSizeHint().width() ||
                                                           owner->height() < owner->minimumSizeHint().height()) ||
                         inWindow.left() < 0 || inWindow.right() >= window->width();
    texts.push_back(
        {{"text", text.toStdString()}, {"rect", rectJson(scaled(inWindow, ratio))}, {"clipped", clipped}});
    return true;
  };
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (label->pixmap().isNull()) add(label->text(), label, label->contentsRect());
  }
  for (QCheckBox* box : window->findChildren<QCheckBox*>()) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    add(box->text(), box, box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box));
  }
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    add(button->text(), button,
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button));
  }
  if (auto* menu = qobject_cast<QMenu*>(window)) {
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      // The key combination drawn beside it, as the menu writes it.
      if (add(action->text(), menu, menu->actionGeometry(action)) && !action->shortcut().isEmpty()) {
        texts.back()["shortcut"] = action->shortcut().toString(QKeySequence::NativeText).toStdString();
      }
    }
  }
  return texts;
}

bool exposed(QWidget* window) { return window->windowHandle() && window->windowHandle()->isExposed(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: hm_window_shots DIR [--dark]\n", stderr);
    return 2;
  }
  const QString directory = QString::fromLocal8Bit(argv[1]);
  const bool dark = argc > 2 && std::strcmp(argv[2], "--dark") == 0;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  HMInstallTranslations();
  if (dark) HMApplyDarkAppearance();
  HMMainLoopDriverInstallation driver;

  auto owned = std::make_unique<HMAppDelegate>();
  HMAppDelegate& delegate = *owned;
  delegate.registerDefaultShortcut();
  delegate.installStatusItem();
  delegate.showSetupWindow(nullptr);
  delegate.showSettingsWindow(nullptr);
  // The update alert as a newer build makes it.
  const TRNUpdateVerdict verdict = TRNReadUpdateFeed(
      std::string(R"({"version": "1.2.0", "build": 9999, "released": 1766000000})"), "1.0.0", 100,
      TRNProductPageURL(), TRNUpdateWording{HMAppDisplayName(), HMOnDesktop()});
  std::unique_ptr<QMessageBox> alert = HMMakeUpdateAlert(verdict, TRNDownloadURL());
  alert->setWindowModality(Qt::NonModal);
  alert->show();
  QMenu* menu = delegate.menu();
  QScreen* screen = QGuiApplication::primaryScreen();
  menu->popup(screen ? screen->availableGeometry().topLeft() : QPoint());

  struct Shot {
    const char* name;
    QWidget* window;
  };
  const Shot shots[] = {{"menu", menu},
                        {"settings", delegate.settingsWindow()},
                        {"setup", delegate.setupWindow()},
                        {"update", alert.get()}};
  QElapsedTimer clock;
  clock.start();
  bool ready = false;
  while (!ready && clock.elapsed() < 10000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    // A popup closes when another window takes the focus: open it again.
    if (!menu->isVisible()) menu->popup(screen ? screen->availableGeometry().topLeft() : QPoint());
    ready = true;
    for (const Shot& shot : shots) ready = ready && shot.window->isVisible() && exposed(shot.window);
  }
  // A last round of events: layouts and fonts settle once shown.
  QApplication::processEvents();

  Json out = Json::array();
  int failures = ready ? 0 : 1;
  for (const Shot& shot : shots) {
    const QPixmap pixmap = shot.window->grab();
    const double ratio = pixmap.devicePixelRatio();
    const QString file = QStringLiteral("%1.png").arg(QString::fromLatin1(shot.name));
    if (!pixmap.save(QDir(directory).filePath(file), "PNG")) ++failures;
    QScreen* on = shot.window->screen() ? shot.window->screen() : screen;
    out.push_back({{"name", shot.name},
                   {"file", file.toStdString()},
                   {"title", shot.window->windowTitle().toStdString()},
                   {"frame", rectJson(shot.window->frameGeometry())},
                   {"screen", rectJson(on ? on->availableGeometry() : QRect())},
                   {"ratio", ratio},
                   {"texts", textsOf(shot.window, ratio)}});
  }
  FILE* json =
      std::fopen(QDir(directory).filePath(QStringLiteral("shots.json")).toLocal8Bit().constData(), "w");
  if (!json) return 1;
  std::fputs(out.dump(1).c_str(), json);
  std::fclose(json);
  menu->hide();
  // The delegate's asks of the daemon run on the pool: done before the end.
  alert.reset();
  owned.reset();
  QThreadPool::globalInstance()->waitForDone(30000);
  return failures == 0 ? 0 : 1;
}
