#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build directory and
# runs each for a bounded number of inputs: the socket protocol, hmsim's
# scenario reader, the accessibility wire value decoder, the property-list
# readers (settings, translation tables), the update feed reader and the
# reader of GNOME Shell's saved list of application notifications.
# Usage: scripts/fuzz.sh [RUNS] (default: each target's own count). Extra
# libFuzzer flags may follow the count.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${HM_FUZZ_BUILD_DIR:-$source_dir/build/fuzz}"
runs_override="${1:-}"
shift || true

# target, its folder under tests/, inputs per run, longest input: each
# reader's own cap (the response reader's limit and chunk past it, the
# scenario file, a wire frame, the translation table, the update feed, the
# shell's saved list), so whatever only a large input reaches stays within
# reach. libFuzzer grows its inputs towards it step by step.
targets=(
  "protocol daemon/fuzz 200000 20000"
  "scenario simulator/fuzz 100000 16777216"
  "wire_value platform/hmsim/fuzz 200000 67108864"
  "plist platform/posix/fuzz 100000 33554432"
  "update_feed app/settings/fuzz 200000 65536"
  "saved_notifications platform/desktop/fuzz 200000 16777216"
)

# The "fuzz" preset: clang, HM_FUZZ and the address sanitizer.
cd "$source_dir"
cmake --preset fuzz -B "$build_dir" >/dev/null
names=()
for entry in "${targets[@]}"; do
  read -r name _ _ _ <<<"$entry"
  names+=("hm_${name}_fuzz")
done
cmake --build "$build_dir" --target "${names[@]}"

seed() {  # seed CORPUS NAME TEXT: the text with printf escapes as one input
  printf '%b' "$3" >"$1/seed-$2"
}
zeros() {  # zeros N: N NUL bytes as escapes for seed
  printf '\\x00%.0s' $(seq "$1")
}

corpora="$build_dir/fuzz-corpus"
mkdir -p "$corpora"/{protocol,scenario,wire_value,plist,update_feed,saved_notifications}
# The requests and answers the two ends of the socket really exchange.
i=0
for text in 'dismiss\n' ' dismiss\r\n' 'self-check\n' 'ping\n' 'quit-daemon\n' 'Dismiss\n' \
            'success|3|0\n' 'nothing|0|0\n' 'accessDenied|0|0\n' \
            'notificationCenterUnavailable|0|0\n' 'failed|2|5|x\n' 'success|-9|+12abc\n'; do
  seed "$corpora/protocol" "$i" "$text"
  i=$((i + 1))
done
cp "$source_dir/demo/scenario.json" "$corpora/scenario/seed-demo"
seed "$corpora/scenario" 1 '{"profile":"catalina","latency":{"read":0.01},"faults":{"seed":3,"readError":0.1}}'
seed "$corpora/scenario" 2 '{"windows":[{"id":"w","role":"AXWindow","frame":[0,0,300,80],"children":[{"role":"AXButton","description":"Close","actions":{"AXPress":"dismiss"}}],"notification":true}]}'
seed "$corpora/scenario" 3 '{"notifications":[{"app":"Mail","bundle":"com.apple.mail","title":"T","body":"B","count":3,"stack":true}],"language":"de"}'
seed "$corpora/wire_value" 0 '{"s":"Close"}'
seed "$corpora/wire_value" 1 '{"l":[{"i":1},{"d":2.5},{"b":true},{"e":7},{"l":[{"s":"x"}]}]}'
seed "$corpora/wire_value" 2 '{"p":[10,20]}'
seed "$corpora/wire_value" 3 '{"z":[300,80]}'
seed "$corpora/plist" 0 '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict><key>HMHotKeyCode</key><integer>45</integer><key>HMHotKeyKeyLabel</key><string>N</string><key>HMAutoCloseAutomationBanners</key><true/></dict></plist>\n'
seed "$corpora/plist" 1 '<?xml version="1.0"?><plist version="1.0"><dict><key>de</key><dict><key>Close</key><string>Schlie\xc3\x9fen</string></dict><key>ja</key><dict><key>Close</key><string>\xe9\x96\x89\xe3\x81\x98\xe3\x82\x8b</string></dict></dict></plist>'
# The same dictionary in the binary form: {"HMHotKeyCode": 45}.
seed "$corpora/plist" 2 'bplist00\xd1\x01\x02\x5cHMHotKeyCode\x10\x2d\x08\x0b\x18\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x1a'
# An array holding itself many times: the shape check must not follow each reference.
seed "$corpora/plist" 3 "bplist00\xaf\x11\x03\xe8$(zeros 1000)\x08$(zeros 6)\x01\x01$(zeros 7)\x01$(zeros 8)$(zeros 6)\x03\xf4"
seed "$corpora/update_feed" 0 '{"version":"1.0.1","build":101,"released":1766000000}'
seed "$corpora/update_feed" 1 '{"version":"1.0.0","build":7.9,"released":1}'
# What gnome-shell 43 saved for two notifications of one application.
seed "$corpora/saved_notifications" 0 '\x6f\x72\x67\x2e\x65\x78\x61\x6d\x70\x6c\x65\x2e\x4d\x61\x69\x6c\x00\x00\x00\x00\x00\x00\x00\x00\x6d\x31\x00\x00\x00\x00\x00\x00\x74\x69\x74\x6c\x65\x00\x00\x00\x4d\x61\x69\x6c\x00\x00\x73\x06\x62\x6f\x64\x79\x00\x00\x00\x00\x6f\x6e\x65\x00\x00\x73\x05\x00\x62\x75\x74\x74\x6f\x6e\x73\x00\x6c\x61\x62\x65\x6c\x00\x00\x00\x52\x65\x70\x6c\x79\x00\x00\x73\x06\x00\x00\x00\x00\x00\x00\x00\x61\x63\x74\x69\x6f\x6e\x00\x00\x61\x70\x70\x2e\x72\x65\x70\x6c\x79\x00\x00\x73\x07\x11\x2d\x2f\x00\x61\x61\x7b\x73\x76\x7d\x08\x74\x69\x6d\x65\x73\x74\x61\x6d\x70\x00\x00\x00\x00\x00\x00\x00\x88\x79\x3b\x6b\x00\x00\x00\x00\x00\x78\x0a\x10\x1f\x60\x7b\x00\x61\x7b\x73\x76\x7d\x03\x00\x00\x6d\x32\x00\x00\x00\x00\x00\x00\x74\x69\x74\x6c\x65\x00\x00\x00\x4d\x61\x69\x6c\x20\x32\x00\x00\x73\x06\x00\x00\x00\x00\x00\x00\x74\x69\x6d\x65\x73\x74\x61\x6d\x70\x00\x00\x00\x00\x00\x00\x00\x88\x79\x3b\x6b\x00\x00\x00\x00\x00\x78\x0a\x12\x33\x00\x61\x7b\x73\x76\x7d\x03\x8e\xd4\x11\xef'

start=$(date +%s)
for entry in "${targets[@]}"; do
  read -r name folder runs max_len <<<"$entry"
  runs="${runs_override:-$runs}"
  target_start=$(date +%s)
  echo "== fuzz $name: $runs inputs"
  # Crash and slow-input files go beside the corpora, not into the source tree.
  mkdir -p "$build_dir/fuzz-artifacts/$name"
  "$build_dir/tests/$folder/hm_${name}_fuzz" -runs="$runs" -max_len="$max_len" \
    -artifact_prefix="$build_dir/fuzz-artifacts/$name/" "$@" "$corpora/$name" \
    2>"$build_dir/fuzz-$name.log" || { tail -40 "$build_dir/fuzz-$name.log"; exit 1; }
  echo "fuzz $name: $runs inputs ran clean in $(( $(date +%s) - target_start )) s"
done
echo "fuzz: every target ran clean in $(( $(date +%s) - start )) s"
