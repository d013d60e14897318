#!/usr/bin/env bash
# The Debian package end to end: built by scripts/package.sh from a fresh
# clone of the committed tree, its file list, lintian, the desktop entry,
# AppStream metainfo and systemd units validated, then the package unpacked
# into a scratch root and run there: --version, --help (naming the options
# the manual page and the bash completion name), --dismiss-now against hmsim,
# and the daemon under socket activation serving a copy without the permission.
# Usage: package_test.sh SOURCE_DIR HMSIM BUILT_BUNDLE
set -euo pipefail
source_dir=$1
hmsim=$2
built_bundle=$3

scratch=$(mktemp -d /tmp/hollowmere-package-test.XXXXXX)
daemon_pid=
cleanup() {
  [ -n "$daemon_pid" ] && kill "$daemon_pid" 2>/dev/null && wait "$daemon_pid" 2>/dev/null
  HMSIM_ROOT="$scratch/simroot" "$hmsim" stop >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
step() { echo "== $*"; }

export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_STATE_HOME="$scratch/home/.local/state" XDG_CACHE_HOME="$scratch/home/.cache"
export XDG_RUNTIME_DIR="$scratch/runtime" HMSIM_ROOT="$scratch/simroot" HM_TMPDIR="$scratch/tmp"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$HM_TMPDIR" && chmod 700 "$XDG_RUNTIME_DIR"

step "fresh clone of $(git -C "$source_dir" rev-parse --short HEAD)"
if [ -n "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ]; then
  echo "note: uncommitted changes in $source_dir are not in the clone"
fi
git clone -q --no-hardlinks "$source_dir" "$scratch/clone"
git -C "$scratch/clone" checkout -q --detach "$(git -C "$source_dir" rev-parse HEAD)"

step "scripts/package.sh"
start=$SECONDS
# The whole log stays in the test's directory for a look after a failure.
bash "$scratch/clone/scripts/package.sh" >package.log 2>&1 || {
  tail -n 40 package.log | cut -c1-400 >&2
  fail "scripts/package.sh (the whole log: $PWD/package.log)"
}
echo "built in $((SECONDS - start)) s"
version=$(dpkg-parsechangelog -l "$scratch/clone/debian/changelog" -S Version)
deb=$(ls "$scratch"/clone/dist/hollowmere_"$version"_*.deb)
cmake_version=$(sed -n 's/^project(Hollowmere VERSION \([0-9.]*\).*/\1/p' "$scratch/clone/CMakeLists.txt")
[ "$version" = "$cmake_version" ] || fail "debian/changelog says $version, CMakeLists.txt $cmake_version"

step "dpkg-deb -c $(basename "$deb")"
dpkg-deb -c "$deb" | tee "$scratch/contents" | sed 's/^/  /'
bundle=usr/lib/hollowmere/Hollowmere.app/Contents
expected=(
  "./usr/bin/hollowmere -> ../lib/hollowmere/Hollowmere.app/Contents/MacOS/hollowmere"
  "./$bundle/MacOS/hollowmere"
  "./$bundle/MacOS/hollowmere-app.so"
  "./$bundle/Info.plist"
  ./usr/share/applications/org.hollowmere.Hollowmere.desktop
  ./usr/share/metainfo/org.hollowmere.Hollowmere.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/org.hollowmere.Hollowmere.svg
  ./usr/share/icons/hicolor/symbolic/apps/org.hollowmere.Hollowmere-symbolic.svg
  ./usr/lib/systemd/user/hollowmere-daemon.service
  ./usr/lib/systemd/user/hollowmere-daemon.socket
  ./usr/share/man/man1/hollowmere.1.gz
  ./usr/share/bash-completion/completions/hollowmere
  ./usr/share/doc/hollowmere/copyright
  ./usr/share/doc/hollowmere/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/org.hollowmere.Hollowmere.png")
done
for entry in "${expected[@]}"; do
  grep -qF -- " $entry" "$scratch/contents" || fail "the package lacks $entry"
done
# The installed bundle holds what the build puts into the product bundle.
while IFS= read -r file; do
  grep -qF -- " ./usr/lib/hollowmere/Hollowmere.app/$file" "$scratch/contents" ||
    fail "the package lacks the bundle's $file"
done < <(cd "$built_bundle" && find . -type f -printf '%P\n')
if grep -E ' \./usr/local|hmsim|HollowmerePersonal' "$scratch/contents"; then
  fail "the package holds files it must not"
fi
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libqt6widgets6 libplist; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib (shlibdeps)"
done

step "Build-Depends: a build in a clean root gets all the build used"
files=$(ls "$scratch"/clone/dist/hollowmere_"$version"_*.build-files)
check() { python3 "$scratch/clone/scripts/check-build-depends.py" --files "$files" --control "$1"; }
check "$scratch/clone/debian/control" || fail "the build used files Build-Depends does not bring"
# Each line the build needs, taken out, is named as missing.
for needed in libsystemd-dev libatspi2.0-dev qt6-base-dev libplist-dev; do
  grep -vE "^ +$needed,\$" "$scratch/clone/debian/control" >"$scratch/control-without-$needed"
  ! cmp -s "$scratch/clone/debian/control" "$scratch/control-without-$needed" || fail "no Build-Depends line $needed"
  got=$(check "$scratch/control-without-$needed") && fail "Build-Depends without $needed passed the check"
  [[ $got == *"not brought by Build-Depends: $needed "* ]] || fail "without $needed the check said: $got"
  echo "without $needed: $(head -n 1 <<<"$got" | cut -c1-120)"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ $recommends == *at-spi2-core* ]] || fail "Recommends lacks at-spi2-core: $recommends"

step "lintian"
lintian --fail-on error,warning --info "$deb" || fail "lintian"

root="$scratch/root"
step "dpkg -x into $root"
dpkg -x "$deb" "$root"

step "desktop entry, metainfo, units"
desktop-file-validate "$root/usr/share/applications/org.hollowmere.Hollowmere.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.hollowmere.Hollowmere.metainfo.xml" ||
  fail "appstreamcli validate"
# --user takes no --root: the units are checked as copies whose ExecStart
# names the unpacked executable, with the unpacked manual page.
mkdir "$scratch/units"
for unit in "$root"/usr/lib/systemd/user/hollowmere-daemon.*; do
  sed "s|=/usr/bin/hollowmere |=$root/usr/bin/hollowmere |" "$unit" >"$scratch/units/$(basename "$unit")"
done
grep -q "^ExecStart=$root/usr/bin/hollowmere --daemon\$" "$scratch/units/hollowmere-daemon.service" ||
  fail "the service does not start /usr/bin/hollowmere --daemon"
verify=$(MANPATH="$root/usr/share/man" systemd-analyze --user verify \
  "$scratch/units/hollowmere-daemon.socket" "$scratch/units/hollowmere-daemon.service" 2>&1) ||
  fail "systemd-analyze verify: $verify"
[ -z "$verify" ] || fail "systemd-analyze verify warns: $verify"
SYSTEMD_LOG_LEVEL=err systemd-analyze security --offline=true --user "$scratch/units/hollowmere-daemon.service" |
  tail -n 1

exe="$root/usr/bin/hollowmere"
step "hollowmere --version, --help"
got=$("$exe" --version) || fail "--version exits $?"
[ "$got" = "Hollowmere $version (build 100)" ] || fail "--version printed: $got"
echo "$got"
help=$("$exe" --help) || fail "--help exits $?"
options() { grep -oE -- '--[a-z][a-z-]*' | sort -u; }
from_help=$(options <<<"$help")
from_man=$(MANWIDTH=200 man -l "$root/usr/share/man/man1/hollowmere.1.gz" 2>/dev/null |
  sed -n '/^MODES/,/^OUTCOME LINE/p' | options)
from_completion=$(bash -c 'source "$1"; COMP_WORDS=(hollowmere --); COMP_CWORD=1; _hollowmere; printf "%s\n" "${COMPREPLY[@]}"' \
  _ "$root/usr/share/bash-completion/completions/hollowmere" | sort -u)
[ -n "$from_help" ] || fail "--help names no option"
linux=$(MANWIDTH=200 man -l "$root/usr/share/man/man1/hollowmere.1.gz" 2>/dev/null | sed -n '/^LINUX/,/^FILES/p')
for says in toolkit-accessibility org.freedesktop.Notifications HM_PLATFORM hollowmere-daemon.socket; do
  [[ $linux == *"$says"* ]] || fail "the manual page's LINUX section does not name $says"
done
diff <(echo "$from_help") <(echo "$from_man") || fail "the manual page and --help name different options (< help, > man)"
diff <(echo "$from_help") <(echo "$from_completion") ||
  fail "the bash completion and --help name different options (< help, > completion)"
echo "$(wc -l <<<"$from_help") options alike in --help, hollowmere(1) and the completion"

step "the tray's part is found from /usr/bin/hollowmere"
# Without a display the part itself says so: it was found through the link
# and opened. A bundle without it says that instead.
got=$(env -u DISPLAY -u WAYLAND_DISPLAY "$exe" 2>&1) && fail "the application ran without a display: $got"
[[ $got == *"no display for the menu-bar application"* ]] || fail "application mode printed: $got"
partless="$scratch/partless/Hollowmere.app"
mkdir -p "$scratch/partless" && cp -a "$root/$bundle/.." "$partless"
rm "$partless/Contents/MacOS/hollowmere-app.so"
got=$(env -u DISPLAY -u WAYLAND_DISPLAY "$partless/Contents/MacOS/hollowmere" 2>&1) && fail "ran without its part: $got"
[[ $got == *"cannot open the application part"* ]] || fail "a bundle without its part printed: $got"
echo "found and opened: $(realpath "$root/$bundle/MacOS/hollowmere-app.so")"

step "--dismiss-now clears hmsim"
cat >"$scratch/scenario.json" <<'JSON'
{"profile": "tahoe", "notifications": [
  {"app": "Mail", "bundle": "com.apple.mail", "title": "Lunch", "body": "See you at noon", "count": 3},
  {"app": "Calendar", "bundle": "com.apple.iCal", "title": "Stand-up", "body": "In 5 minutes", "count": 2}]}
JSON
"$hmsim" start "$scratch/scenario.json" >/dev/null || fail "hmsim start"
"$hmsim" trust grant "$(realpath "$exe")" || fail "hmsim trust grant"
got=$("$exe" --dismiss-now) || fail "--dismiss-now exits $?"
[ "$got" = "success|5|0" ] || fail "--dismiss-now printed: $got"
remaining=$("$hmsim" state | python3 -c 'import json,sys; print(json.load(sys.stdin)["notifications"]["remaining"])')
[ "$remaining" = 0 ] || fail "hmsim still holds $remaining notifications"
echo "$got"
# The product bundle's Info.plist was found beside the executable: its state directory.
state="$XDG_DATA_HOME/org.hollowmere.Hollowmere"
[ -s "$state/hollowmere_detailed_diagnostics.log" ] || fail "no diagnostics log in $state"
[ ! -e "$XDG_STATE_HOME/hollowmere" ] || fail "the installed program ran as the personal flavor"

step "the daemon under socket activation serves a copy without the permission"
mkdir -p -m 700 "$state"
# Like a service manager it starts the daemon with a fresh environment: the
# scratch one is passed by name.
scratch_env=()
for var in HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR HMSIM_ROOT HM_TMPDIR; do
  scratch_env+=(-E "$var")
done
systemd-socket-activate "${scratch_env[@]}" -l "$state/daemon.sock" "$exe" --daemon >"$scratch/daemon.log" 2>&1 &
daemon_pid=$!
copy="$scratch/copy/Hollowmere.app"
mkdir -p "$scratch/copy" && cp -a "$root/$bundle/.." "$copy"
"$hmsim" post --app Mail --bundle com.apple.mail --title Again --count 3 >/dev/null || fail "hmsim post"
for ((i = 0; i < 500; i++)); do
  [ -S "$state/daemon.sock" ] && break
  kill -0 "$daemon_pid" 2>/dev/null || fail "systemd-socket-activate ended: $(cat "$scratch/daemon.log")"
  sleep 0.02
done
got=$("$copy/Contents/MacOS/hollowmere" --daemon-self-check) || fail "--daemon-self-check: $got"
# The daemon runs for days: it maps neither the toolkit nor the tray's part.
if grep -E 'libQt6|libX11|libxcb|hollowmere-app' "/proc/$daemon_pid/maps"; then
  fail "the daemon maps the toolkit or the tray's part"
fi
[ "$got" = "reachable=true status=nothing" ] || fail "--daemon-self-check printed: $got"
got=$("$copy/Contents/MacOS/hollowmere" --dismiss-now)
[ "${got%%|*}" = accessDenied ] || fail "the copy is trusted: $got"
got=$("$copy/Contents/MacOS/hollowmere" --daemon-dismiss)
[ "$got" = "success|3|0" ] || fail "--daemon-dismiss printed: $got ($(cat "$scratch/daemon.log"))"
echo "$got"
python3 - "$state/daemon.sock" <<'PY' || fail "quit-daemon"
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.sendall(b"quit-daemon\n")
s.shutdown(socket.SHUT_WR)
assert s.recv(64) == b"success|0|0\n"
PY
wait "$daemon_pid" || fail "the daemon exited $?"
daemon_pid=
[ -S "$state/daemon.sock" ] || fail "the daemon removed the socket the service manager owns"
echo "package test passed"
