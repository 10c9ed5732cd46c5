#!/usr/bin/env bash
# Saves the README's screenshot of the playout program: the in-process smoke test on a virtual X
# server (xvfb), which grabs the main window once its list has played through.
#
#   scripts/screenshot.sh [test build folder]   (default build/test; writes docs/airvane.png)
set -euo pipefail
build="${1:-build/test}"
out="$(pwd)/docs/airvane.png"
# libdbus, which a real X session brings in, keeps a buffer to exit; that is not ours to report.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" QT_QPA_PLATFORM=xcb AIRVANE_SCREENSHOT="$out" xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$build/tests/Airvane_test" --gtest_filter='AirvaneRun.StartsPlaysTheListSentThroughTheSocketInOrderAndPowersOffCleanly'
echo "saved $out"
