#!/usr/bin/env bash
# Builds the Debian package of the program: build/package/package/qiro-auth_<version>_<arch>.deb.
# Its dependencies come from dpkg-shlibdeps. With --check, also checks it as CI does: lintian
# without errors or hardening tags, hardening-check on the program, the launcher entry and the
# AppStream metadata without errors or warnings (release notes for every version of the
# changelog, every screenshot in data/screenshots/, the licence of data/copyright), and the
# package's files exactly those listed in tests/package/files.txt.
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

out=$(lintian --fail-on error --display-info "$deb") || { echo "$out"; exit 1; }
[ -z "$out" ] || echo "$out"
if grep -q ' hardening-' <<<"$out"; then
  echo "lintian: the program is built without some hardening flag" >&2
  exit 1
fi

files=$(dpkg-deb --contents "$deb" | awk '{ print $6 }' | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort)
if ! diff -u tests/package/files.txt - <<<"$files"; then
  echo "The package's files differ from tests/package/files.txt" >&2
  exit 1
fi

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb --extract "$deb" "$tree"
# Exits non-zero when any protection is missing. Debian 12's build flags (dpkg-buildflags)
# have no control-flow protection, which this newer check would also ask for.
hardening-check --nocfprotection "$tree/usr/bin/qiro-auth"

# The file list above has checked their names (the application id).
out=$(desktop-file-validate "$tree"/usr/share/applications/*.desktop)
[ -z "$out" ] || echo "$out"
if grep -Eq 'error:|warning:' <<<"$out"; then exit 1; fi

metainfo=$(echo "$tree"/usr/share/metainfo/*.metainfo.xml)
appstream-util validate --nonet "$metainfo"
# Debian 12's appstreamcli predates <developer> and reports it as an unknown tag; that one
# report is allowed, every other fails.
if ! out=$(appstreamcli validate --no-net --strict "$metainfo"); then
  echo "$out"
  if grep -E '^[EWI]:' <<<"$out" | grep -vq ' unknown-tag developer$'; then exit 1; fi
  echo "(only <developer> unknown to this appstreamcli: passed)"
fi

fail() { echo "$metainfo: $*" >&2; exit 1; }
for version in $(dpkg-parsechangelog -l data/debian-changelog --all -S Version); do
  grep -Pzq "<release version=\"\Q$version\E\"[^>]*>\s*<description>" "$metainfo" ||
    fail "no release notes for $version of data/debian-changelog"
done
shots=$(grep -o 'screenshots/[^<]*\.png' "$metainfo" | sed 's|^|data/|' | LC_ALL=C sort)
[ "$shots" = "$(ls data/screenshots/*.png | LC_ALL=C sort)" ] ||
  fail "the screenshots named differ from data/screenshots/"
[ "$(grep -c '<caption>' "$metainfo")" = "$(wc -l <<<"$shots")" ] || fail "a screenshot without caption"
license=$(sed -n 's/^License: //p' data/copyright)
grep -q "<project_license>$license</project_license>" "$metainfo" || fail "not the licence $license of data/copyright"
grep -qx "License: $license" LICENSE || fail "LICENSE states another licence than $license"
