#!/usr/bin/env bash
# Repaints the time and status strip's background pictures from tools/clockrun-backgrounds and writes
# them where the plug-in's resource file lists them. Run after changing a picture; commit the PNGs it
# writes.
#
#   scripts/draw-clockrun-backgrounds.sh [build folder]   (default build/default)
set -euo pipefail
build="${1:-build/default}"
out="$(pwd)/playout/plugins/status/resources/background"
cmake --build "$build" --target ClockrunBackgroundPainter
# The plain build never sanitizes, but a test build does: leak checks add nothing to a painter.
ASAN_OPTIONS=detect_leaks=0 "$build/tools/ClockrunBackgroundPainter" "$out"
echo "painted $(ls "$out"/*.png | wc -l) pictures into $out"
