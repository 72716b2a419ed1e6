#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a fixed time.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target names…]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}; shift || true
scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQIRO_FUZZ=ON -DQIRO_HOST=OFF -DQIRO_TESTS=OFF >/dev/null
cmake --build build/fuzz -j "$(nproc)"
for f in build/fuzz/fuzz/fuzz_*; do
  name=${f##*/fuzz_}
  if [ $# -gt 0 ] && [[ ! " $* " == *" $name "* ]]; then continue; fi
  corpus=build/fuzz/corpus/$name; artifacts=build/fuzz/artifacts/$name/
  mkdir -p "$corpus" "$artifacts"
  seeds=fuzz/seeds/$name
  echo "== $name ($seconds s)"
  "$f" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" $( [ -d "$seeds" ] && echo "$seeds" )
done
