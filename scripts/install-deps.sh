#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  libgtk-4-dev libwebkitgtk-6.0-dev libx11-dev libxcb1-dev
  nlohmann-json3-dev libssl-dev nettle-dev libsodium-dev libargon2-dev libsqlite3-dev libicu-dev
  libbrotli-dev brotli
  libzxing-dev libqrencode-dev libpng-dev libjpeg62-turbo-dev libwebp-dev libgif-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  dpkg-dev file python3
)
# Node.js with npm may come from elsewhere than Debian; only ask Debian for what is absent.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
# With --test also what the tests, the lint stage and the package checks run (hardening-check
# is in devscripts).
if [ "${1:-}" = "--test" ]; then
  packages+=(webkit2gtk-driver xvfb openbox xdotool xclip x11-utils gstreamer1.0-plugins-good
    lintian desktop-file-utils appstream appstream-util devscripts locales bash-completion
    imagemagick qrencode at-spi2-core dbus-daemon python3-dbus python3-gi gir1.2-atspi-2.0
    python3-cryptography python3-nacl python3-argon2 zbar-tools clang-format clang-tidy)
fi

# The oldest Node.js the page's build and the tests run on, as ui/package.json declares it.
node_min=$(sed -n 's/^ *"node": *">=\([0-9.]*\)".*/\1/p' "$(dirname "$0")/../ui/package.json")
check_node() {
  local version
  if ! version=$(node -p process.versions.node 2>/dev/null); then
    echo "Node.js is not on PATH; the page's build and the tests need $node_min or newer." >&2
    exit 1
  fi
  dpkg --compare-versions "$version" ge "$node_min" && return 0
  echo "Node.js $version is older than $node_min, the oldest the page's build and the tests run on." >&2
  echo "Debian 12's own nodejs is new enough once updated: apt-get update && apt-get install nodejs npm" >&2
  echo "(or put a newer node first on PATH)." >&2
  exit 1
}
# Before installing anything else, so an old Node stops the run at once.
if command -v node >/dev/null 2>&1; then check_node; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
check_node
