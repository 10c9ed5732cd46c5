#!/usr/bin/env bash
# Repaints the playlist view's button pictures from tools/cuefolio-icons and writes them where the
# plug-in's resource file lists them. Run after changing a picture; commit the PNGs it writes.
#
#   scripts/draw-cuefolio-icons.sh [build folder]   (default build/default)
set -euo pipefail
build="${1:-build/default}"
out="$(pwd)/playout/plugins/engine/resources/view"
cmake --build "$build" --target CuefolioIconPainter
# The plain build never sanitizes, but a test build does: leak checks add nothing to a painter.
ASAN_OPTIONS=detect_leaks=0 "$build/tools/CuefolioIconPainter" "$out"
echo "painted $(ls "$out"/*.png | wc -l) pictures into $out"
