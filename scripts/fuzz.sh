#!/usr/bin/env bash
# Builds the wire-format fuzz target with clang and libFuzzer in its own build
# directory and runs it for a bounded number of inputs.
# Usage: scripts/fuzz.sh [RUNS] (default 200000). Extra libFuzzer flags may
# follow the count.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${HM_FUZZ_BUILD_DIR:-$source_dir/build-fuzz}"
runs="${1:-200000}"
shift || true

cmake -S "$source_dir" -B "$build_dir" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHM_FUZZ=ON -DHM_SANITIZE=address \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build_dir" --target hm_protocol_fuzz

corpus="$build_dir/fuzz-corpus/protocol"
mkdir -p "$corpus"
# Seeds: the requests and answers the two ends really exchange.
i=0
for seed in 'dismiss\n' ' dismiss\r\n' 'self-check\n' 'ping\n' 'quit-daemon\n' 'Dismiss\n' \
            'success|3|0\n' 'nothing|0|0\n' 'accessDenied|0|0\n' \
            'notificationCenterUnavailable|0|0\n' 'failed|2|5|x\n' 'success|-9|+12abc\n'; do
  printf "$seed" >"$corpus/seed-$i"
  i=$((i + 1))
done

start=$(date +%s)
"$build_dir/tests/daemon/fuzz/hm_protocol_fuzz" -runs="$runs" -max_len=20000 "$@" "$corpus"
echo "fuzz: $runs inputs ran clean in $(( $(date +%s) - start )) s"
