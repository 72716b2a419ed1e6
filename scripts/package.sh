#!/usr/bin/env bash
# Builds the Debian package of the program: build/package/package/qiro-auth_<version>_<arch>.deb.
# Its dependencies come from dpkg-shlibdeps. With --check, also checks it as CI does: lintian
# without errors, the launcher entry and the AppStream metadata without errors or warnings,
# and the package's files exactly those listed in tests/package/files.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
[ "${1:-}" = "--check" ] && check=true

if $check; then scripts/install-deps.sh --test; else scripts/install-deps.sh; fi
scripts/install-ui-deps.sh
# The shipped program: no automation flag, no tests. The test build's build type, so that
# the compiler cache serves every object but the one that reads the flag; cpack strips it.
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQIRO_TESTS=OFF \
  -DQIRO_WERROR=ON >/dev/null
cmake --build build/package -j "$(nproc)"
rm -rf build/package/package
(cd build/package && cpack -G DEB >/dev/null)
deb=$(echo build/package/package/qiro-auth_*.deb)
echo "$deb"
$check || exit 0

lintian --fail-on error "$deb"

files=$(dpkg-deb --contents "$deb" | awk '{ print $6 }' | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort)
if ! diff -u tests/package/files.txt - <<<"$files"; then
  echo "The package's files differ from tests/package/files.txt" >&2
  exit 1
fi

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb --extract "$deb" "$tree"
out=$(desktop-file-validate "$tree/usr/share/applications/app.qiroauth.desktop.desktop")
[ -z "$out" ] || echo "$out"
if grep -Eq 'error:|warning:' <<<"$out"; then exit 1; fi
appstreamcli validate --no-net --strict "$tree/usr/share/metainfo/app.qiroauth.desktop.metainfo.xml"
