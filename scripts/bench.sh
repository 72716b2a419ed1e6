#!/usr/bin/env bash
# Builds and runs the benchmarks, all of them or those named (otp_codes vault_save
# vault_unlock vault_restore cli_code transfer_import decrypt_import aegis_export qr_decode qr_image screen_qr palette
# bridge paint fast_path startup), and ends with every
# `goal NAME RATIO (bound B)` line they printed. Each goal's two sides are measured in turns
# in the same run, so the ratios hold on a busy machine where absolute times do not.
#   core benchmarks:   build/bench (release, core only)
#   palette, bridge, fast_path: the real web view, driving the test build of the program (build/test);
#                      bridge's camera frames against zxing-wasm in the bare window below
#   paint:             idle_list, rss_unlocked, scroll_frames, search_paint, unlock_paint: the
#                      program's process tree against a bare window (bench/startup/bare.c)
#                      doing the same visible work, measured from outside the page (/proc,
#                      the X screen)
#   startup:           the shipped program against a bare window (scripts/bench-startup.sh)
# Not part of the tests: nothing here asserts a speed.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
wanted() { [ ${#names[@]} -eq 0 ] || [[ " ${names[*]} " == *" $1 "* ]]; }
names=("$@")
page_benches=(palette bridge paint fast_path)
log=$(mktemp)
trap 'rm -f "$log"' EXIT

run_core() {
  scripts/install-deps.sh
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQIRO_BENCH=ON \
    -DQIRO_TESTS=OFF -DQIRO_HOST=OFF -DQIRO_WERROR=ON >/dev/null
  cmake --build build/bench -j "$jobs"
  for b in build/bench/bench/bench_*; do
    local name=${b##*/bench_}
    wanted "$name" || continue
    echo "== $name"
    "$b" --benchmark_counters_tabular=true
  done
}

run_page() {
  scripts/install-deps.sh --test
  scripts/install-ui-deps.sh
  cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQIRO_AUTOMATION=ON \
    -DQIRO_WERROR=ON -DQIRO_CORE_TESTS=OFF >/dev/null
  cmake --build build/test -j "$jobs" --target qiro-auth
  mkdir -p build/bench-paint
  # shellcheck disable=SC2046
  cc -O2 -o build/bench-paint/bare_view bench/startup/bare.c $(pkg-config --cflags --libs gtk4 webkitgtk-6.0)
  for name in "${page_benches[@]}"; do
    wanted "$name" || continue
    echo "== $name"
    QIRO_AUTH_BINARY=build/test/src/qiro-auth QIRO_BARE_VIEW=build/bench-paint/bare_view node "bench/$name.mjs"
  done
}

{
  core=0
  for b in bench/*.cpp; do
    n=${b##*/}
    wanted "${n%.cpp}" && core=1
  done
  [ $core = 1 ] && run_core
  page=0
  for name in "${page_benches[@]}"; do wanted "$name" && page=1; done
  if [ $page = 1 ]; then run_page; fi
  if wanted startup; then
    echo "== startup"
    scripts/bench-startup.sh
  fi
} 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
echo "== goals"
grep '^goal ' "$log" || true
exit "$status"
