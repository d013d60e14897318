// The tray stand-in for the menu-bar button: a tray icon has neither a
// title nor a template tint, so the title is drawn into the icon and the
// image is tinted for the desktop's look here.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>
#include <Qt>

// Qt's keyboard modifiers as the platform's modifier bits: Shift 0x20000,
// Control 0x40000, Option (Alt) 0x80000, Command (Meta) 0x100000.
unsigned long HMAppKitModifierFlags(Qt::KeyboardModifiers modifiers);

// One square icon image: the symbol (when imageName is set) with the title
// as a badge, or the title alone as text filling the square.
QImage HMStatusIconImage(const QString& imageName, const QString& title, int pixelSize, const QColor& tint);
// The icon at the usual tray sizes.
QIcon HMStatusIcon(const QString& imageName, const QString& title, const QColor& tint);

// The program's own icon for its windows (title bars, task switchers): the
// bell symbol in white on a rounded blue square.
QIcon HMApplicationIcon();

// "%@: click to clear notifications, right-click for options", led by the
// status line (the run under way or its outcome) or else the title on its
// own line when there is one, followed by the accessibility line when there
// is one.
QString HMStatusItemToolTip(const QString& displayName, const QString& title,
                            const QString& accessibilityLine = QString(),
                            const QString& statusLine = QString());
// The text drawn into the icon: the title and the mark, one blank between.
QString HMStatusIconText(const QString& title, const QString& mark);
// The tooltip's line for the desktop's accessibility switch ("on", "off",
// "noBus"); empty for anything else (the simulated system).
QString HMDesktopAccessibilityLine(const QString& state);
