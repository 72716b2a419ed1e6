#!/usr/bin/env bash
# Start-up to the first visible screen: the shipped program (its lock screen, ready for
# input) against bench/startup/bare.c (a window loading a one-line page from a custom
# scheme), in pairs of alternating order on one Xvfb display with openbox. Prints the medians
# and `goal startup RATIO (bound 1.1)`. QIRO_BENCH_RUNS pairs (default 15).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${QIRO_BENCH_RUNS:-15}
scripts/install-deps.sh --test
scripts/install-ui-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQIRO_TESTS=OFF -DQIRO_WERROR=ON >/dev/null
cmake --build build/release -j "$(nproc)"
out=build/bench-startup
mkdir -p "$out"
# shellcheck disable=SC2046
cc -O2 -o "$out/bare" bench/startup/bare.c $(pkg-config --cflags --libs gtk4 webkitgtk-6.0)
# shellcheck disable=SC2046
cc -O2 -o "$out/watch" bench/startup/watch.c $(pkg-config --cflags --libs x11)

# A throw-away profile: the bench never sees the user's own vault.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p -m 700 "$home/runtime" "$home/.local/share" "$home/.config" "$home/.cache"
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" GDK_BACKEND=x11 NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY

xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" bash -s "$out" "$runs" build/release/src/qiro-auth <<'INNER'
set -euo pipefail
out=$1 runs=$2 program=$3
openbox --sm-disable >/dev/null 2>&1 &
sleep 1
time_of() { "$out/watch" 60000 "$@"; sleep 0.5; }
# The first start of each makes its caches and the store.
time_of "$out/bare" >/dev/null
time_of "$program" >/dev/null
: >"$out/bare.ms"
: >"$out/program.ms"
for ((i = 0; i < runs; i++)); do
  if ((i % 2 == 0)); then
    time_of "$out/bare" >>"$out/bare.ms"
    time_of "$program" >>"$out/program.ms"
  else
    time_of "$program" >>"$out/program.ms"
    time_of "$out/bare" >>"$out/bare.ms"
  fi
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
bare=$(median "$out/bare.ms")
program=$(median "$out/program.ms")
echo "startup median: bare ${bare} ms, qiro-auth ${program} ms (${runs} pairs)"
awk -v p="$program" -v b="$bare" 'BEGIN { printf "goal startup %.2f (bound 1.1)\n", p / b }'
INNER
