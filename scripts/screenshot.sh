#!/usr/bin/env bash
# Saves the README's screenshots: first the playout program: the demo list of scripts/run.sh on the demo's
# clips, played in-process on a virtual X server (xvfb-run, which scripts/install-deps.sh installs);
# the main window is grabbed once the timed item and the two clips after it have aired, and the program
# output window (with the demo's station logo, clock and crawl) beside it as docs/airvane-program.png.
#
#   scripts/screenshot.sh [test build folder]   (default build/test; writes docs/airvane.png and docs/glyphos.png)
set -euo pipefail
build="${1:-build/test}"
out="$(pwd)/docs/airvane.png"
# libdbus, which a real X session brings in, keeps a buffer to exit; that is not ours to report.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" QT_QPA_PLATFORM=xcb AIRVANE_SCREENSHOT="$out" xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$build/tests/Airvane_test" --gtest_filter='AirvaneRun.DemoScreenshot'
echo "saved $out"

# The caption editor with the page its acceptance test makes through the panels (docs/glyphos.png).
glyphos_out="$(pwd)/docs/glyphos.png"
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" QT_QPA_PLATFORM=xcb GLYPHOS_SCREENSHOT="$glyphos_out" xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$build/tests/Glyphos_test" --gtest_filter='GlyphosAcceptance.*'
echo "saved $glyphos_out"
