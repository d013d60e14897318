#!/usr/bin/env bash
# Builds everything and runs every test: the plain build, then the address
# and undefined-behaviour sanitizers over the whole suite, the thread
# sanitizer over everything but the Qt application, and a bounded fuzzing run.
# Installs missing Debian packages first. Usage: scripts/test.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# At most 8 jobs unless HM_JOBS says otherwise: the machines this runs on are shared.
jobs=${HM_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}
quick=0
[ "${1:-}" = "--quick" ] && quick=1

bash scripts/setup.sh

# The tests make their own scratch HOME, XDG and HMSIM_ROOT; these keep
# anything that slips through away from the user's files as well.
scratch=$(mktemp -d /tmp/hollowmere-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_STATE_HOME="$scratch/home/.local/state" XDG_CACHE_HOME="$scratch/home/.cache"
export XDG_RUNTIME_DIR="$scratch/runtime" HMSIM_ROOT="$scratch/simroot" HM_TMPDIR="$scratch/tmp"
# The simulated system unless a test asks for the desktop; no real session bus.
export HM_PLATFORM=hmsim
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$HM_TMPDIR" && chmod 700 "$XDG_RUNTIME_DIR"

# Each stage is a preset of CMakePresets.json, in a tree of its own under
# build/; warnings fail the plain build only (GCC's sanitizer instrumentation
# can raise false ones, so those builds only show them). The tsan stage
# builds only the targets of the labels it runs.
build_and_test() {
  local preset=$1; shift
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== test $preset"
  ctest --preset "$preset" -j "$jobs" "$@"
}

# A full run's trees and scratch take about 6 GB; a compiler that runs out
# of disk fails in ways that read like a broken build, so say it first.
# Each file system once: the tree and /tmp are often one.
df -Pk "$root" "${TMPDIR:-/tmp}" | awk 'NR > 1 && !seen[$6]++ && $4 < 8 * 1024 * 1024 {
  printf "warning: %d MB free on %s; a full run needs about 6 GB\n", $4 / 1024, $6 }' >&2 || true

build_and_test dev
if [ "$quick" -eq 0 ]; then
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    build_and_test asan-ubsan
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build_and_test tsan
  echo "== fuzz"
  bash scripts/fuzz.sh
fi
echo "all test stages passed"
