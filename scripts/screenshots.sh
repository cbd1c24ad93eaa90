#!/usr/bin/env bash
# Renders the screenshot scenes of a build folder to BUILD_DIR/screenshots/
# under a private Xvfb server. Extra arguments pick scenes by name part.
# Usage: scripts/screenshots.sh BUILD_DIR [NAME...]
set -euo pipefail
build=${1:-build}
shift || true
tool="$build/quorvel-screenshots"
if [ ! -x "$tool" ]; then
  cmake --build "$build" --target quorvel-screenshots
fi
out="$build/screenshots"
mkdir -p "$out"
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$tool" "$out" "$@"
