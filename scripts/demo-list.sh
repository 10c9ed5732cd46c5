#!/usr/bin/env bash
# Writes the demo's playlist: four clips MediaMain\Demo01..04.mpg (scripts/run.sh writes them), the
# first timed a little ahead of now, Demo02 and Demo03 following it, loop play meant to be on.
#
#   scripts/demo-list.sh <list file> [lead in ms, default 12000] [clip seconds, default 5]
#                        [seconds of the long clip Demo04, default 150]
#
# Rows: 0 and 1 the timed item's lead-in fillers (Demo02, then the long Demo04), 2 the timed item
# (Demo01), 3 and 4 Demo02 and Demo03 following it. Loop play wraps to the list's first group, the
# timed item's, whose time has passed by then: by the engine's rules that item waits for the same time
# the next day, and its group's fillers (Demo02 and Demo04) play in a loop until then, so the demo
# keeps airing unattended. The fillers carry the timed item's start, so a restart never joins the list
# in a filler before the timed item has aired. The in-process smoke tests play this same list.
#
# An editing station's list is taken only while more than 60 s remain on the item on air: in the
# loop that is the long clip, during all but its last minute (its row is a filler before the timed
# item, so a station that sends this same list changes nothing up to it).
set -euo pipefail
path="$1"
lead="${2:-12000}"
seconds="${3:-5}"
long="${4:-150}"

# list_item <row> <clip> <play mode> <start ms> <seconds>: one item of the clip's length as a packed
# time code (hh << 24 | mm << 16 | ss << 8 | frames). Play modes: 0 timed (starts at its time of
# day), 3 sequence (follows the item before it), 4 filler (loops while the timed item after it waits).
list_item() {
  local row="$1" clip="$2" mode="$3" st="$4" s="$5"
  local len=$(( (s / 3600) << 24 | (s / 60 % 60) << 16 | (s % 60) << 8 ))
  printf '<item%04d><soleid>%d</soleid><index>%d</index><mediatype>0</mediatype><totallen>%d</totallen><inpoint>0</inpoint><outpoint>%d</outpoint><breakpoint>0</breakpoint><mediawidth>720</mediawidth><mediaheight>576</mediaheight><mediafps>25</mediafps><starttime>%d</starttime><playtime>-1</playtime><playmode>%d</playmode><mediapath>MediaMain\\Demo%02d.mpg</mediapath><cgpath></cgpath><remark>demo %d</remark><enablestate>0</enablestate><timeerror>0</timeerror><fileexist>1</fileexist><playstate>3</playstate><audiochannel>3</audiochannel><StopLineState>0</StopLineState><CountDownState>0</CountDownState><IsCountDown>0</IsCountDown></item%04d>' \
    "$row" $((row + 1)) "$row" "$len" "$len" "$st" "$mode" "$clip" "$clip" "$row"
}

now_ms=$(( $(date +%s%3N) - $(date -d "today 00:00" +%s%3N) ))
start=$(( now_ms + lead ))
items=""
items+=$(list_item 0 2 4 "$start" "$seconds")
items+=$(list_item 1 4 4 "$start" "$long")
items+=$(list_item 2 1 0 "$start" "$seconds")
items+=$(list_item 3 2 3 0 "$seconds")
items+=$(list_item 4 3 3 0 "$seconds")
printf '<Cuefolio><Itemcount>5</Itemcount><GlobalID>6</GlobalID><fileversion>1.0</fileversion><createdate>%s</createdate><storagedate>Demo</storagedate><inplayid>-1</inplayid><waitplayid>-1</waitplayid>%s</Cuefolio>' \
  "$(date +%Y-%-m-%-d)" "$items" > "$path.tmp"
mv "$path.tmp" "$path"
