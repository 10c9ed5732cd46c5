#!/usr/bin/env bash
# Runs every fuzz target in a folder for a while, each from its checked-in seeds and the working
# corpus it grows, and says for each how long it ran and whether it found something.
#
#   scripts/run-fuzz.sh <folder of *_fuzz programs> <seconds per target> [targets ...]
#
# Seeds are every folder named fuzz/corpus/<target> in the source tree, however deep its module
# lies (caption/objects/package/fuzz/corpus/... as well as common/xml/fuzz/corpus/...). A target
# stops at its first finding; the input lands in build/fuzz/<target>-crash-... (libFuzzer's name).
# Exits 1 when any target found something or could not run.
set -uo pipefail
bin="${1:?usage: run-fuzz.sh <folder> <seconds> [targets ...]}"
seconds="${2:?usage: run-fuzz.sh <folder> <seconds> [targets ...]}"
shift 2
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$(dirname "$bin")"

targets=()
if [ "$#" -gt 0 ]; then
  for name in "$@"; do targets+=("$bin/$name"); done
else
  for target in "$bin"/*_fuzz; do [ -x "$target" ] && targets+=("$target"); done
fi
if [ "${#targets[@]}" -eq 0 ]; then
  echo "no fuzz targets in $bin" >&2
  exit 1
fi

summary=()
failed=""
for target in "${targets[@]}"; do
  name="$(basename "$target")"
  corpus="$out/corpus/$name"
  mkdir -p "$corpus"
  mapfile -t seeds < <(find "$here" -path "$here/build" -prune -o -type d -path "*/fuzz/corpus/$name" -print | sort)
  echo "== $name (seeds: ${seeds[*]:-none})"
  start=$(date +%s.%N)
  QT_QPA_PLATFORM=offscreen "$target" -max_total_time="$seconds" -artifact_prefix="$out/$name-" "$corpus" "${seeds[@]}"
  rc=$?
  ran=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  if [ "$rc" -eq 0 ]; then
    summary+=("$name: ran ${ran} s, nothing found")
  else
    summary+=("$name: stopped after ${ran} s (exit $rc), input in $out/$name-*")
    failed="$failed $name"
  fi
done

echo "== fuzz summary (${seconds} s a target)"
printf '  %s\n' "${summary[@]}"
if [ -n "$failed" ]; then
  echo "fuzz findings:$failed"
  exit 1
fi
