#!/usr/bin/env bash
# Repaints the previews' button strips and channel pictures from tools/preview-icons and writes them
# where the previews' resource file lists them. Run after changing a picture; commit the PNGs it writes.
#
#   scripts/draw-preview-icons.sh [build folder]   (default build/default)
set -euo pipefail
build="${1:-build/default}"
out="$(pwd)/playout/plugins/preview-common/resources/preview"
cmake --build "$build" --target PreviewIconPainter
ASAN_OPTIONS=detect_leaks=0 "$build/tools/PreviewIconPainter" "$out"
echo "painted $(ls "$out"/*.png | wc -l) pictures into $out"
