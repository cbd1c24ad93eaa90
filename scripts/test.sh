#!/usr/bin/env bash
# Runs every test of a build folder. Widget tests need a display: when none is
# set, the whole run goes under a private Xvfb server.
set -euo pipefail
build=${1:-build}
shift || true
jobs=${JOBS:-$(nproc)}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
fi
exec ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
