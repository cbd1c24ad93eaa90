#!/usr/bin/env bash
# Renders the screenshot scenes of a build folder to BUILD_DIR/screenshots/
# under a private Xvfb server, then the sign-in and connected home pages of
# the client on a private headless Wayland compositor (wayland-*.png).
# Extra arguments pick scenes by name part (and skip the Wayland pictures
# unless one of them is "wayland").
# Usage: scripts/screenshots.sh BUILD_DIR [NAME...]
set -euo pipefail
build=${1:-build}
shift || true
tool="$build/quorvel-screenshots"
wayland="$build/tests/test_wayland"
if [ ! -x "$tool" ] || [ ! -x "$wayland" ]; then
  cmake --build "$build" --target quorvel-screenshots test_wayland
fi
out="$build/screenshots"
mkdir -p "$out"
want_wayland=1
if [ $# -gt 0 ]; then
  want_wayland=0
  for name in "$@"; do [[ $name == *wayland* ]] && want_wayland=1; done
fi
xvfb-run -a -s "-screen 0 1920x1080x24" "$tool" "$out" "$@"
if [ "$want_wayland" = 1 ]; then
  # The pictures are taken by the Wayland page test on its way.
  QUORVEL_WAYLAND_PICTURES=$(realpath "$out") "$wayland" --gtest_brief=1 \
    --gtest_filter='WaylandSession.SignInThenHomeConnected*' >/dev/null
  echo "$out/wayland-sign-in.png"
  echo "$out/wayland-home-connected.png"
fi
