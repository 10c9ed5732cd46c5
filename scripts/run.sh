#!/usr/bin/env bash
# Starts the playout program from a run folder on the software card with a demo list that plays
# unattended: a few short clips (written once), and at every start a fresh TempList.ply whose first
# item starts a few seconds ahead, loop play on, power-off off.
#
#   scripts/run.sh [run folder] [--edit]
#
# --edit also starts an editing station (RunMode 0) from a copy of the run folder beside it, which
# sends its lists to this playout instance over loopback.
set -euo pipefail
scripts="$(cd "$(dirname "$0")" && pwd)"
run_dir="build/default/bin"
edit=0
for arg in "$@"; do
  case "$arg" in
    --edit) edit=1 ;;
    *) run_dir="$arg" ;;
  esac
done
if [ ! -x "$run_dir/Airvane" ]; then
  echo "No playout program in $run_dir; build it first (make run builds it)." >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found; starting with QT_QPA_PLATFORM=offscreen."
  export QT_QPA_PLATFORM=offscreen
fi
run_dir="$(cd "$run_dir" && pwd)"

# set_value <cfg> <key> <value>: the value attribute of one configuration key.
set_value() {
  sed -i "s|<$2 value=\"[^\"]*\"/>|<$2 value=\"$3\"/>|" "$1"
}

# demo_folder <run folder> <run mode>: clips, list and settings of a demo run folder.
demo_folder() {
  local dir="$1" mode="$2"
  local media="$dir/Playout/Media" lists="$dir/Playout/Cuefolio"
  mkdir -p "$media" "$lists" "$dir/Playout/Log"
  "$dir/AirvaneDemoClips" "$media" 3 5
  set_value "$dir/Airvane.cfg" RunMode "$mode"
  set_value "$dir/Airvane.cfg" CuefolioLoop 1
  set_value "$dir/Airvane.cfg" ShutDown 0
  # The demo card's playout output and its audio carry these sequence numbers (Vexmira.ini).
  set_value "$dir/Airvane.cfg" PlayoutVideoChannel1 3
  set_value "$dir/Airvane.cfg" PlayoutAudioChannel1 2
}

demo_folder "$run_dir" 3
if [ "$edit" = 1 ]; then
  edit_dir="$run_dir-edit"
  rm -rf "$edit_dir"
  cp -a "$run_dir" "$edit_dir"
  rm -rf "$edit_dir/Playout/Cuefolio"/*.ply
  demo_folder "$edit_dir" 0
  # A list for the station to edit and send: the demo list, loaded at its start.
  bash "$scripts/demo-list.sh" "$edit_dir/TempList.ply"
  # Its own play-control port; the list link reaches the playout instance on loopback.
  set_value "$edit_dir/Airvane.cfg" PlayControlPort 7001
  (cd "$edit_dir" && ./Airvane) &
  edit_pid=$!
  trap 'kill -TERM "$edit_pid" 2>/dev/null || true' EXIT
fi
# The engine keeps its running list beside the program and loads it first at start-up: written
# last, so that preparing the folders does not eat the timed item's lead.
bash "$scripts/demo-list.sh" "$run_dir/TempList.ply"
cd "$run_dir"
./Airvane
