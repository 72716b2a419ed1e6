#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them all (or those named: otp vault …).
# `startup` (run only when named) times the shipped program to a visible lock screen against
# a bare GTK 4 + WebKitGTK window under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$*" = startup ]; then exec scripts/bench-startup.sh; fi
scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQIRO_BENCH=ON \
  -DQIRO_TESTS=OFF -DQIRO_HOST=OFF >/dev/null
cmake --build build/bench -j "$(nproc)"
for b in build/bench/bench/bench_*; do
  name=${b##*/bench_}
  if [ $# -gt 0 ] && [[ ! " $* " == *" $name "* ]]; then continue; fi
  echo "== $name"
  "$b" --benchmark_counters_tabular=true
done
# The palette, the list's clock and the camera frame are measured inside the real web view,
# which needs the test build of the program.
if [ $# -eq 0 ] || [[ " $* " == *" palette "* ]] || [[ " $* " == *" list_tick "* ]] ||
  [[ " $* " == *" camera_frame "* ]]; then
  cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQIRO_AUTOMATION=ON \
    -DQIRO_WERROR=ON >/dev/null
  cmake --build build/test -j "$(nproc)" --target qiro-auth
fi
if [ $# -eq 0 ] || [[ " $* " == *" palette "* ]]; then
  echo "== palette"
  QIRO_AUTH_BINARY=build/test/src/qiro-auth node bench/palette.mjs
fi
if [ $# -eq 0 ] || [[ " $* " == *" list_tick "* ]]; then
  echo "== list_tick"
  QIRO_AUTH_BINARY=build/test/src/qiro-auth node bench/list_tick.mjs
fi
if [ $# -eq 0 ] || [[ " $* " == *" camera_frame "* ]]; then
  echo "== camera_frame"
  QIRO_AUTH_BINARY=build/test/src/qiro-auth QIRO_FRAME_DECODER=build/bench/bench/qr_frame_decode \
    node bench/camera_frame.mjs
fi
if [[ " $* " == *" startup "* ]]; then
  echo "== startup"
  exec scripts/bench-startup.sh
fi
