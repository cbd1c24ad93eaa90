#!/usr/bin/env bash
# Runs every benchmark program of a build folder, then the start-up and
# memory comparison of the window (when a display or Xvfb is available).
set -euo pipefail
build=${1:-build-bench}
status=0
for b in "$build"/bench/*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2 || status=1
done
if [ -x scripts/bench-startup.sh ]; then
  if [ -n "${DISPLAY:-}" ]; then bash scripts/bench-startup.sh "$build" || status=1
  else xvfb-run -a -s "-screen 0 1920x1080x24" bash scripts/bench-startup.sh "$build" || status=1; fi
fi
exit $status
