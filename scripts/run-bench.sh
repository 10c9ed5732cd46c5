#!/usr/bin/env bash
# Runs every benchmark program of the default build.
set -euo pipefail
bench_dir="${1:-build/default/bench}"
found=0
for b in "$bench_dir"/*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b"
done
[ "$found" -eq 1 ] || echo "No benchmarks are built yet."
