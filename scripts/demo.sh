#!/usr/bin/env bash
# The main job end to end: a simulated Notification Center full of
# notifications (one app over the overflow limit, a stack), cleared by one
# `hollowmere --dismiss-now`. Everything runs in a scratch directory.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# The test command's tree (the dev preset): what the demo builds there, the
# test command does not build again.
build="${HM_BUILD_DIR:-$root/build/dev}"

"$root/scripts/setup.sh"
cd "$root"
cmake --preset dev -B "$build" >/dev/null
cmake --build "$build" ${HM_JOBS:+-j "$HM_JOBS"} --target hollowmere hmsim

scratch=$(mktemp -d)
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="$scratch/runtime"
export HMSIM_ROOT="$scratch/simroot" HM_TMPDIR="$scratch/tmp"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$HM_TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"

hmsim="$build/simulator/hmsim"
[ -x "$hmsim" ] || hmsim="$build/hmsim"
hollowmere="$build/Hollowmere.app/Contents/MacOS/hollowmere"

cleanup() {
  "$hmsim" stop >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# One line in words from hmsim's state JSON, the JSON kept below it for scripts.
summary() {  # summary before|after STATE_JSON
  python3 - "$1" "$2" <<'PY'
import json, sys
s = json.loads(sys.argv[2])
n, j = s["notifications"], s["journal"]
if sys.argv[1] == "before":
    print(f"{n['delivered']} notifications delivered: {n['presented']} shown, {n['hidden']} hidden "
          "past the per-app limit (they come back when Notification Center restarts)")
else:
    print(f"{j['dismissed']} dismissed, {n['remaining']} left; Notification Center restarted "
          f"{s['restarts']} time(s) to bring the hidden ones out; {j['opened'] + j['decoys']} wrong press(es)")
PY
}

echo "== starting the simulated Notification Center (demo/scenario.json, see docs/hmsim.md)"
nc=$("$hmsim" start "$root/demo/scenario.json")
echo "Notification Center runs as pid $nc"
"$hmsim" trust grant "$hollowmere"
echo "== before"
state=$("$hmsim" state)
summary before "$state"
echo "$state"

echo "== hollowmere --dismiss-now"
start=$(date +%s%N)
"$hollowmere" --dismiss-now
end=$(date +%s%N)
echo "($(( (end - start) / 1000000 )) ms; the line is STATUS|DISMISSED|REMAINING)"

echo "== after"
state=$("$hmsim" state)
summary after "$state"
echo "$state"
