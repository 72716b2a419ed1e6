#!/usr/bin/env bash
# Re-renders the committed PNG icons and favicon.ico from the SVG sources (needs the
# gdk-pixbuf SVG loader, librsvg2-common). Not part of the build: the outputs are committed.
set -euo pipefail
dir=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
cc -O2 -o "$tmp/render_icons" "$dir/render_icons.c" $(pkg-config --cflags --libs gdk-pixbuf-2.0)
"$tmp/render_icons" "$dir"
