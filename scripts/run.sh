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
  [ "$mode" = 0 ] && return 0
  # The engine keeps its running list beside the program and loads it first at start-up.
  write_list "$dir/TempList.ply"
}

# list_item <row> <clip> <play mode> <start ms>: one item of five seconds (packed time code
# 00:00:05:00) playing MediaMain\Demo<clip>.mpg. Play modes: 0 timed (starts at its time of day),
# 3 sequence (follows the item before it), 4 filler (loops while the timed item after it waits).
list_item() {
  local row="$1" clip="$2" mode="$3" st="$4" len=$((5 << 8))
  printf '<item%04d><soleid>%d</soleid><index>%d</index><mediatype>0</mediatype><totallen>%d</totallen><inpoint>0</inpoint><outpoint>%d</outpoint><breakpoint>0</breakpoint><mediawidth>720</mediawidth><mediaheight>576</mediaheight><mediafps>25</mediafps><starttime>%d</starttime><playtime>-1</playtime><playmode>%d</playmode><mediapath>MediaMain\\Demo%02d.mpg</mediapath><cgpath></cgpath><remark>demo %d</remark><enablestate>0</enablestate><timeerror>0</timeerror><fileexist>1</fileexist><playstate>3</playstate><audiochannel>3</audiochannel><StopLineState>0</StopLineState><CountDownState>0</CountDownState><IsCountDown>0</IsCountDown></item%04d>' \
    "$row" $((row + 1)) "$row" "$len" "$len" "$st" "$mode" "$clip" "$clip" "$row"
}

# write_list <path>: the demo list. Its timed item (clip 1) starts a few seconds ahead and clips 2
# and 3 follow it. Loop play then wraps to the list's first group, the timed item's, whose time has
# passed: by the engine's rules that item waits for the same time the next day, and the group's
# lead-in fillers (clips 2 and 3 again) play in a loop until then. The fillers carry the timed
# item's start, so a restart never joins the list in a filler before the timed item has run.
write_list() {
  local path="$1" now_ms start items=""
  now_ms=$(( $(date +%s%3N) - $(date -d "today 00:00" +%s%3N) ))
  start=$(( now_ms + 8000 ))
  items+=$(list_item 0 2 4 "$start")
  items+=$(list_item 1 3 4 "$start")
  items+=$(list_item 2 1 0 "$start")
  items+=$(list_item 3 2 3 0)
  items+=$(list_item 4 3 3 0)
  printf '<Cuefolio><Itemcount>5</Itemcount><GlobalID>6</GlobalID><fileversion>1.0</fileversion><createdate>%s</createdate><storagedate>Demo</storagedate><inplayid>-1</inplayid><waitplayid>-1</waitplayid>%s</Cuefolio>' \
    "$(date +%Y-%-m-%-d)" "$items" > "$path.tmp"
  mv "$path.tmp" "$path"
}

demo_folder "$run_dir" 3
if [ "$edit" = 1 ]; then
  edit_dir="$run_dir-edit"
  rm -rf "$edit_dir"
  cp -a "$run_dir" "$edit_dir"
  rm -rf "$edit_dir/Playout/Cuefolio"/*.ply
  demo_folder "$edit_dir" 0
  # Its own play-control port; the list link reaches the playout instance on loopback.
  set_value "$edit_dir/Airvane.cfg" PlayControlPort 7001
  (cd "$edit_dir" && ./Airvane) &
  edit_pid=$!
  trap 'kill -TERM "$edit_pid" 2>/dev/null || true' EXIT
fi
cd "$run_dir"
./Airvane
