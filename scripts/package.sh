#!/usr/bin/env bash
# Builds the Debian package into dist/ with dpkg-buildpackage (debhelper and
# CMake) from a scratch copy of the source tree (the tracked and new files,
# nothing ignored), checks that the build used nothing Build-Depends does not
# bring, then checks the package with lintian. Installs the build tools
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
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
# Whatever this machine has installed, a clean build root gets only what
# Build-Depends brings: every system file the build used must come from it.
# The list of those files stays in dist/ for a later look.
echo "== Build-Depends"
python3 "$src/scripts/check-build-depends.py" --control "$src/debian/control" \
  --tree "$src/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)" --list "$root/dist/hollowmere_${version}_${arch}.build-files"
for f in "$work"/*.deb "$work"/*.ddeb "$work"/*.buildinfo "$work"/*.changes; do
  [ -e "$f" ] && cp "$f" "$root/dist/"
done
changes="$root/dist/hollowmere_${version}_${arch}.changes"

echo "== lintian"
lintian --fail-on error,warning --info "$changes"
echo "built: $(cd "$root" && ls dist/hollowmere_"${version}"_*.deb)"
