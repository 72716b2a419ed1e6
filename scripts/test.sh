#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the core under ASan + UBSan, then
# the program's test build with its host tests, page unit tests and end-to-end tests.
# Each stage prints `stage NAME SECONDS` when it ends; add a stage as a function and name it
# in `stages` below.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# Every end-to-end test file starts its own display, so two can run side by side.
e2e_jobs=${QIRO_E2E_JOBS:-2}

deps() {
  scripts/install-deps.sh --test
  scripts/install-ui-deps.sh
}

core() {
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQIRO_SANITIZE=ON \
    -DQIRO_HOST=OFF -DQIRO_WERROR=ON >/dev/null
  cmake --build build/asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/asan --output-on-failure -j "$jobs" -L core
}

# The program, its page (bundled once, here) and the host tests; the core's own tests ran
# under the sanitizers above and are not built twice.
program() {
  cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQIRO_AUTOMATION=ON \
    -DQIRO_WERROR=ON -DQIRO_CORE_TESTS=OFF >/dev/null
  cmake --build build/test -j "$jobs"
}

# Formatting and lint (scripts/lint.sh); clang-tidy reads the compile databases of the two
# builds above.
lint() {
  scripts/lint.sh
}

checks() {
  ctest --test-dir build/test --output-on-failure -j "$jobs" -LE 'core|e2e'
}

e2e() {
  ctest --test-dir build/test --output-on-failure -j "$e2e_jobs" -L e2e
}

# The Debian package, built from the same objects and checked: lintian, the launcher entry,
# the AppStream metadata and the package's file list.
package() {
  scripts/package.sh --check
}

stages=(deps core program lint checks e2e package)

for name in "${stages[@]}"; do
  start=$SECONDS
  "$name"
  echo "stage $name $((SECONDS - start))"
done
echo "stage total $SECONDS"
