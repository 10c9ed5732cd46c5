#!/usr/bin/env bash
# Starts the playout program from a run folder, on the software card, with the demo configuration.
set -euo pipefail
run_dir="${1:-build/default/bin}"
if [ ! -x "$run_dir/Airvane" ]; then
  echo "Nothing runnable exists yet: the playout program (Airvane) is not built by this tree."
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found; starting with QT_QPA_PLATFORM=offscreen."
  export QT_QPA_PLATFORM=offscreen
fi
cd "$run_dir"
exec ./Airvane
