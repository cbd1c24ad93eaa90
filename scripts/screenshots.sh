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
  # The pictures are taken by the Wayland page test on its way. GTK warns
  # about the headless compositor's missing keyboard; the log is shown only
  # when the run fails.
  log="$out/wayland.log"
  if ! QUORVEL_WAYLAND_PICTURES=$(realpath "$out") "$wayland" --gtest_brief=1 \
    --gtest_filter='WaylandSession.SignInThenHomeConnected*' >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
  rm -f "$log"
  echo "$out/wayland-sign-in.png"
  echo "$out/wayland-home-connected.png"
fi
