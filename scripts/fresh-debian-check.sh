#!/usr/bin/env bash
# Runs `.ci/run` on a fresh Debian 12 root made by debootstrap, with nothing installed in it by
# hand: the project's own scripts must bring in everything. Needs root. Not part of CI.
#
#   scripts/fresh-debian-check.sh [--root DIR] [--mirror URL] [--base DIR] [--keep]
#
# The root is made anew (DIR must not exist; default /srv/deb12), or copied from --base, a root
# debootstrap made earlier and nothing has run in. The committed HEAD of this clone is cloned
# into it; the run's output goes to DIR.log beside the root. --keep leaves the root in place
# afterwards (it is removed otherwise). See docs/fresh-debian.md.
set -euo pipefail

root=/srv/deb12
mirror=""
base=""
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --root) root=$2; shift 2 ;;
    --mirror) mirror=$2; shift 2 ;;
    --base) base=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "usage: $0 [--root DIR] [--mirror URL] [--base DIR] [--keep]" >&2; exit 2 ;;
  esac
done
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (debootstrap, chroot and mounts)" >&2; exit 1; }
[ -e "$root" ] && { echo "$0: $root already exists; remove it or choose another --root" >&2; exit 1; }
repo=$(cd "$(dirname "$0")/.." && pwd)
log="$root.log"

# The Debian mirror this machine's apt already uses.
if [ -z "$mirror" ]; then
  mirror=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\/debian\)\/\{0,1\}$/\1/p' \
    /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
  [ -n "$mirror" ] || mirror=$(sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\{0,1\}\([^[:space:]]*\/debian\)\/\{0,1\}[[:space:]].*/\2/p' \
    /etc/apt/sources.list 2>/dev/null | head -n 1)
  [ -n "$mirror" ] || { echo "$0: no Debian mirror found in /etc/apt; pass --mirror URL" >&2; exit 1; }
fi

command -v debootstrap >/dev/null || { apt-get update -qq && apt-get install -y -qq debootstrap >/dev/null; }

mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  if [ "$keep" -eq 0 ] && [ -d "$root" ]; then rm -rf --one-file-system "$root"; fi
}
trap cleanup EXIT

if [ -n "$base" ]; then
  echo "copying $base to $root"
  cp -a "$base" "$root"
  : >"$log"
else
  echo "debootstrap bookworm into $root"
  start=$SECONDS
  debootstrap bookworm "$root" "$mirror" >"$log" 2>&1 || { tail -n 20 "$log" >&2; exit 1; }
  echo "debootstrap $((SECONDS - start))"
fi

# The same network access as this machine: name servers, apt's own settings (proxy, snapshot
# mirrors), the same Debian suites (updates and security as a fresh install has them), and any
# certificate authority this network adds for reaching the npm registry.
cp /etc/resolv.conf "$root/etc/resolv.conf"
if ls /etc/apt/apt.conf.d/* >/dev/null 2>&1; then
  for f in /etc/apt/apt.conf.d/*; do grep -q 'Acquire::' "$f" && cp "$f" "$root/etc/apt/apt.conf.d/"; done
fi
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
  : >"$root/etc/apt/sources.list"
fi
if ls /usr/local/share/ca-certificates/*.crt >/dev/null 2>&1; then
  mkdir -p "$root/usr/local/share/ca-certificates" "$root/etc/ssl/certs"
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
  # Until Debian's ca-certificates is installed, the bundle node is told about must exist.
  [ -f /etc/ssl/certs/ca-certificates.crt ] && cp /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/"
fi

for m in proc sys dev dev/pts dev/shm; do
  mkdir -p "$root/$m"
  mount --bind "/$m" "$root/$m"
  mounted+=("$root/$m")
done

git clone -q --branch "$(git -C "$repo" branch --show-current)" "$repo" "$root/root/qiro"

# The environment CI gets: a plain one, with only what reaching the registries needs.
env_args=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
  LANG=C.UTF-8 CI=true TERM=dumb)
for v in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY NODE_EXTRA_CA_CERTS; do
  [ -n "${!v:-}" ] && env_args+=("$v=${!v}")
done

echo "bash .ci/run in the root (output: $log)"
set +e
chroot "$root" /usr/bin/env -i "${env_args[@]}" bash -c 'cd /root/qiro && bash .ci/run' </dev/null >>"$log" 2>&1
status=$?
set -e
grep '^stage ' "$log" || true
echo "node $(chroot "$root" node --version 2>/dev/null || echo "not installed"), npm $(chroot "$root" npm --version 2>/dev/null || echo "not installed")"
echo "exit $status"
exit "$status"
