#!/usr/bin/env bash
# Writes the demo's playlist: three clips MediaMain\Demo01..03.mpg (scripts/run.sh writes them), the
# first timed a little ahead of now, the other two following it, loop play meant to be on.
#
#   scripts/demo-list.sh <list file> [lead in ms, default 12000] [clip seconds, default 5]
#
# Loop play wraps to the list's first group, the timed item's, whose time has passed by then: by the
# engine's rules that item waits for the same time the next day, and its group's lead-in fillers
# (clips 2 and 3 again) play in a loop until then, so the demo keeps airing unattended. The fillers
# carry the timed item's start, so a restart never joins the list in a filler before the timed item
# has aired. The in-process smoke tests play this same list.
set -euo pipefail
path="$1"
lead="${2:-12000}"
seconds="${3:-5}"

# list_item <row> <clip> <play mode> <start ms>: one item of the clip's length as a packed time code
# (seconds << 8). Play modes: 0 timed (starts at its time of day), 3 sequence (follows the item
# before it), 4 filler (loops while the timed item after it waits).
list_item() {
  local row="$1" clip="$2" mode="$3" st="$4" len=$((seconds << 8))
  printf '<item%04d><soleid>%d</soleid><index>%d</index><mediatype>0</mediatype><totallen>%d</totallen><inpoint>0</inpoint><outpoint>%d</outpoint><breakpoint>0</breakpoint><mediawidth>720</mediawidth><mediaheight>576</mediaheight><mediafps>25</mediafps><starttime>%d</starttime><playtime>-1</playtime><playmode>%d</playmode><mediapath>MediaMain\\Demo%02d.mpg</mediapath><cgpath></cgpath><remark>demo %d</remark><enablestate>0</enablestate><timeerror>0</timeerror><fileexist>1</fileexist><playstate>3</playstate><audiochannel>3</audiochannel><StopLineState>0</StopLineState><CountDownState>0</CountDownState><IsCountDown>0</IsCountDown></item%04d>' \
    "$row" $((row + 1)) "$row" "$len" "$len" "$st" "$mode" "$clip" "$clip" "$row"
}

now_ms=$(( $(date +%s%3N) - $(date -d "today 00:00" +%s%3N) ))
start=$(( now_ms + lead ))
items=""
items+=$(list_item 0 2 4 "$start")
items+=$(list_item 1 3 4 "$start")
items+=$(list_item 2 1 0 "$start")
items+=$(list_item 3 2 3 0)
items+=$(list_item 4 3 3 0)
printf '<Cuefolio><Itemcount>5</Itemcount><GlobalID>6</GlobalID><fileversion>1.0</fileversion><createdate>%s</createdate><storagedate>Demo</storagedate><inplayid>-1</inplayid><waitplayid>-1</waitplayid>%s</Cuefolio>' \
  "$(date +%Y-%-m-%-d)" "$items" > "$path.tmp"
mv "$path.tmp" "$path"
