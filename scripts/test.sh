#!/usr/bin/env bash
# Runs every test of a build folder. Each test program gets an X display of its
# own: one private Xvfb server per parallel slot, handed out by ctest as a
# resource, so that programs running side by side never take the keyboard
# focus, the pointer or the clipboard from each other (and never touch the
# desktop of the person running the tests).
set -euo pipefail
build=${1:-build}
shift || true
jobs=${JOBS:-$(nproc)}

displays=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-displays.XXXXXX")
servers=()
stop_servers() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$displays"
}
trap stop_servers EXIT

for i in $(seq 1 "$jobs"); do
  # -displayfd: the server picks a free display and writes its number once it
  # accepts connections.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$displays/$i" >/dev/null 2>&1 &
  servers+=($!)
done
ids=()
for i in $(seq 1 "$jobs"); do
  for _ in $(seq 1 300); do
    if [ -s "$displays/$i" ] && grep -q . "$displays/$i"; then break; fi
    sleep 0.05
  done
  id=$(tr -dc '0-9' <"$displays/$i")
  if [ -z "$id" ]; then
    echo "Xvfb did not start" >&2
    exit 1
  fi
  ids+=("$id")
done

{
  printf '{"version":{"major":1,"minor":0},"local":[{"display":['
  sep=""
  for id in "${ids[@]}"; do
    printf '%s{"id":"%s","slots":1}' "$sep" "$id"
    sep=","
  done
  printf ']}]}\n'
} >"$displays/resources.json"

# Tests that take no display resource (the end-to-end ones start their own
# server) still find one.
export DISPLAY=":${ids[0]}"
unset WAYLAND_DISPLAY
ctest --test-dir "$build" --output-on-failure -j "$jobs" --resource-spec-file "$displays/resources.json" "$@"
