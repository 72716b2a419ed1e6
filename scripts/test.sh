#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the core under ASan + UBSan, then
# the program's test build with its host tests, page unit tests and end-to-end tests.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-deps.sh --test
scripts/install-ui-deps.sh

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQIRO_SANITIZE=ON \
  -DQIRO_HOST=OFF -DQIRO_WERROR=ON >/dev/null
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" -L core

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQIRO_AUTOMATION=ON \
  -DQIRO_WERROR=ON >/dev/null
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -LE core
