#!/usr/bin/env bash
# Copies of the passphrase and of a setup secret left in each process's memory after a lock,
# in UTF-8 / UTF-16LE (tests/e2e/memory_after_lock.mjs; figures in docs/memory-after-lock.md).
# Needs root (or ptrace rights over the program) to read /proc/<pid>/mem.
# Arguments go to the measurement: --runs N, --verbose (every copy with its surroundings).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
scripts/install-ui-deps.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQIRO_AUTOMATION=ON >/dev/null
cmake --build build/test -j "$(nproc)" --target qiro-auth
QIRO_AUTH_BINARY=$PWD/build/test/src/qiro-auth node tests/e2e/memory_after_lock.mjs "$@"
