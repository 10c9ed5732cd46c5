#!/usr/bin/env bash
# Starts the caption editor from a run folder (build/default/bin for `make run-editor`), optionally
# with a caption package to open:
#
#   scripts/run-editor.sh [run folder] [package.cg]
#
# The editor is <run folder>/Glyphos/Glyphos, with its panels in Glyphos/plugin/ and its RuDiz.cfg
# beside it. On a first run, when RuDiz.cfg names no caption or material folder yet, it is pointed at
# new Glyphos/Captions/ and Glyphos/Material/ folders; folders chosen later in the editor's settings
# stay as they are.
set -euo pipefail
run_dir="build/default/bin"
package=""
if [ $# -ge 1 ]; then
  if [ -d "$1" ]; then run_dir="$1"; shift; fi
fi
if [ $# -ge 1 ]; then package="$1"; fi
editor_dir="$run_dir/Glyphos"
if [ ! -x "$editor_dir/Glyphos" ]; then
  echo "No caption editor in $editor_dir; build it first (make run-editor builds it)." >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found; starting with QT_QPA_PLATFORM=offscreen."
  export QT_QPA_PLATFORM=offscreen
fi
editor_dir="$(cd "$editor_dir" && pwd)"
cfg="$editor_dir/RuDiz.cfg"

# set_folder <key> <folder>: the text of one configuration key, when it is empty or absent.
set_folder() {
  local key="$1" folder="$2" escaped
  escaped="$(printf '%s' "$folder" | sed -e 's/[&|\\]/\\&/g')"
  if grep -q "<$key></$key>\|<$key/>" "$cfg"; then
    mkdir -p "$folder"
    sed -i -e "s|<$key></$key>|<$key>$escaped</$key>|" -e "s|<$key/>|<$key>$escaped</$key>|" "$cfg"
    echo "$key: $folder"
  elif ! grep -q "<$key>" "$cfg"; then
    mkdir -p "$folder"
    sed -i -e "s|</RuDiz>|  <$key>$escaped</$key>\n</RuDiz>|" "$cfg"
    echo "$key: $folder"
  fi
}
if [ -f "$cfg" ]; then
  set_folder RootDirectory "$editor_dir/Captions"
  set_folder MaterialFileDirectory "$editor_dir/Material"
else
  echo "No RuDiz.cfg in $editor_dir: the editor starts with its defaults." >&2
fi

if [ -n "$package" ]; then
  package="$(cd "$(dirname "$package")" && pwd)/$(basename "$package")"
  exec "$editor_dir/Glyphos" "$package"
fi
exec "$editor_dir/Glyphos"
