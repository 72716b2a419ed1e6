#!/usr/bin/env bash
# Installs the page's npm packages, exactly as the lockfile pins them, when they changed.
set -euo pipefail
cd "$(dirname "$0")/../ui"
[ -f package-lock.json ] || exit 0
stamp=node_modules/.installed-lock
if [ -f "$stamp" ] && cmp -s package-lock.json "$stamp"; then exit 0; fi
npm ci --no-audit --no-fund --loglevel=error
cp package-lock.json "$stamp"
