#!/usr/bin/env bash
# Starts the playout program's demo on the software card, in a run folder of its own beside the built
# one (<run folder>-demo: build/default/bin-demo for `make run`), so that the built run folder, and an
# operator's lists and settings in it, are never touched.
#
#   scripts/run.sh [run folder] [--edit]
#
# At every start the demo folder takes the built programs, libraries, plug-ins and tables from the run
# folder (hard links where the file system allows); its configuration is made from the run folder's
# the first time, and then only the demo's keys are set (playout mode, loop play on, power-off off);
# four clips are written once (three of 5 s, Demo04 of 150 s); the captions are set (station logo,
# clock and crawl shown, the other layers hidden) by CapswayDemoSettings; and its TempList.ply, the list the
# engine loads first, is the demo list, written afresh, whose timed item starts a few seconds ahead.
# So the demo folder is the demo's: what an operator leaves in its running list is replaced at the
# next start (lists saved into its list folder stay).
#
# --edit also starts an editing station (RunMode 0) from a second demo folder beside it
# (<run folder>-demo-edit, made afresh at every start), which sends its lists to this playout
# instance over loopback.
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
demo_dir="$run_dir-demo"

# set_value <cfg> <key> <value>: the value attribute of one configuration key.
set_value() {
  sed -i "s|<$2 value=\"[^\"]*\"/>|<$2 value=\"$3\"/>|" "$1"
}

# refresh <from> <to>: the built files of a run folder into another (programs, shared libraries,
# plug-ins, language, switcher and font tables), hard-linked where possible. The folder's own files
# (configuration, card inventory, lists, logs, layouts) are not among them.
refresh() {
  local from="$1" to="$2" rel
  while IFS= read -r -d '' rel; do
    rel="${rel#./}"
    mkdir -p "$to/$(dirname "$rel")"
    [ "$from/$rel" -ef "$to/$rel" ] && continue
    rm -f "$to/$rel"
    ln "$from/$rel" "$to/$rel" 2>/dev/null || cp -p "$from/$rel" "$to/$rel"
  done < <(cd "$from" && find . -type f ! -path './Playout/*' ! -path './Log/*' ! -path '*/Log/*' \
             \( -name 'Airvane' -o -name 'AirvaneDemoClips' -o -name 'CapswayDemoSettings' -o -path './Glyphos/Glyphhost' -o -name 'lib*.so*' \
                -o -path './plugin/*' -o -name '*.lang' -o -path './Switcher/*' -o -path './fonts/*' \) -print0)
}

# demo_folder <folder> <run mode>: clips, configuration and list folders of a demo folder.
demo_folder() {
  local dir="$1" mode="$2"
  local media="$dir/Playout/Media" lists="$dir/Playout/Cuefolio"
  mkdir -p "$media" "$lists" "$dir/Playout/Log" "$dir/UI"
  for f in Airvane.cfg Vexmira.ini UI/README.txt; do
    [ -e "$dir/$f" ] || cp "$run_dir/$f" "$dir/$f"
  done
  "$dir/AirvaneDemoClips" "$media" 4 5 150
  set_value "$dir/Airvane.cfg" RunMode "$mode"
  set_value "$dir/Airvane.cfg" CuefolioLoop 1
  set_value "$dir/Airvane.cfg" ShutDown 0
  # The captions: station logo, clock and crawl on, the other layers hidden (the logo painted into
  # the folder's caption folder).
  "$dir/CapswayDemoSettings" "$dir"
}

refresh "$run_dir" "$demo_dir"
demo_folder "$demo_dir" 3
if [ "$edit" = 1 ]; then
  edit_dir="$run_dir-demo-edit"
  rm -rf "$edit_dir"
  refresh "$run_dir" "$edit_dir"
  mkdir -p "$edit_dir/Playout"
  cp -al "$demo_dir/Playout/Media" "$edit_dir/Playout/" 2>/dev/null || cp -a "$demo_dir/Playout/Media" "$edit_dir/Playout/"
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
bash "$scripts/demo-list.sh" "$demo_dir/TempList.ply"
cd "$demo_dir"
./Airvane
