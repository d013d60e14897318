#!/usr/bin/env bash
# Builds the Debian package into dist/ with dpkg-buildpackage (debhelper and
# CMake) from a scratch copy of the source tree (the tracked and new files,
# nothing ignored), then checks it with lintian. Installs the build tools
# first. Usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
work=$(mktemp -d /tmp/hollowmere-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
src="$work/hollowmere-$version"
mkdir "$src"
# A file deleted but not yet committed is skipped, not an error.
git -C "$root" ls-files -z --cached --others --exclude-standard |
  tar -C "$root" --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -C "$src" -xf -

jobs=$(nproc)
((jobs > 8)) && jobs=8
echo "== dpkg-buildpackage hollowmere $version"
(cd "$src" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" \
  dpkg-buildpackage --build=binary --no-sign)

mkdir -p "$root/dist"
for f in "$work"/*.deb "$work"/*.ddeb "$work"/*.buildinfo "$work"/*.changes; do
  [ -e "$f" ] && cp "$f" "$root/dist/"
done
changes="$root/dist/hollowmere_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).changes"

echo "== lintian"
lintian --fail-on error,warning --info "$changes"
echo "built: $(cd "$root" && ls dist/hollowmere_"${version}"_*.deb)"
