#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only when some are missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libqt6network6
  # the application's translations (lupdate, lrelease) and Qt's own German
  qt6-l10n-tools qt6-translations-l10n
  libplist-dev libicu-dev nlohmann-json3-dev
  libx11-dev libxcb1-dev libxcb-keysyms1-dev
  xvfb xdotool trayer x11-utils openssl python3 fonts-dejavu-core
  git dpkg-dev debhelper fakeroot lintian man-db scdoc librsvg2-bin
  desktop-file-utils appstream systemd
  # the desktop backend (AT-SPI2 over sd-bus) and the real notification
  # servers its tests run against; their German catalogs come with them
  libsystemd-dev libatspi2.0-dev dbus dbus-x11 at-spi2-core libnotify-bin
  mate-notification-daemon notification-daemon xfce4-notifyd dunst
  # GNOME Shell (headless) with its protocol proxy (gjs); gdbus posts as
  # applications do. GLib writes the shell's saved list: the reference its
  # reader is tested against
  gnome-shell gjs libglib2.0-bin libglib2.0-dev
  # the Qt 5 servers (LXQt, KDE Plasma's applet)
  lxqt-notificationd plasma-workspace
)

missing=()
for p in "${packages[@]}"; do
  # Unpacked and configured; triggers still pending (another install running) is fine.
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -Eq 'install ok (installed|triggers-(pending|awaited))'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
