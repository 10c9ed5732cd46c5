#!/usr/bin/env bash
# Runs every benchmark program of the default build, collects their verdict lines and lists every
# missed goal at the end. Exits non-zero only when a benchmark's result check failed (or it
# crashed): a missed speed goal depends on the machine and is reported, not fatal.
set -uo pipefail
bench_dir="${1:-build/default/bench}"
# The benchmarks and the service programs they start need no display.
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
found=0
broken=()
verdicts="$(mktemp)"
trap 'rm -f "$verdicts"' EXIT
for b in "$bench_dir"/*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  found=1
  name="$(basename "$b")"
  echo "== $name"
  "$b" 2>&1 | tee -a "$verdicts"
  rc=${PIPESTATUS[0]}
  if [ "$rc" -ne 0 ]; then
    broken+=("$name (exit $rc)")
  fi
done
if [ "$found" -eq 0 ]; then
  echo "No benchmarks are built yet."
  exit 0
fi
echo
echo "== verdicts"
grep -E '^(verdict (PASS|MISS)|check FAILED) ' "$verdicts" || echo "(no verdict lines)"
misses="$(grep -E '^verdict MISS ' "$verdicts" || true)"
echo
if [ -n "$misses" ]; then
  echo "== missed goals ($(printf '%s\n' "$misses" | wc -l))"
  printf '%s\n' "$misses"
else
  echo "== no goal missed"
fi
if [ "${#broken[@]}" -gt 0 ]; then
  echo
  echo "== result checks failed or programs broke:"
  printf '  %s\n' "${broken[@]}"
  exit 1
fi
exit 0
