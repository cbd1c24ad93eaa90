#!/usr/bin/env bash
# `make run`: the client against the local backend and a stand-in VLESS
# server, all on this machine. Never the release configuration: this build
# knows only the test mirror domains under .localhost.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=build-dev
demo=$root/$build/demo
api_port=${QUORVEL_DEMO_API_PORT:-18443}
check_port=${QUORVEL_DEMO_CHECK_PORT:-18204}
mkdir -p "$demo"

cmake -S . -B "$build" -G Ninja -DQUORVEL_BUILD_BENCH=OFF \
  -DQUORVEL_MIRRORS="m1.localhost;m2.localhost;m3.localhost" \
  -DQUORVEL_API_PORT="$api_port" \
  -DQUORVEL_CA_FILE="$demo/devserver/ca.pem" \
  -DQUORVEL_CORE_DIR="$demo/core" \
  -DQUORVEL_CONFIG_DIR="$demo/config" \
  -DQUORVEL_PROBE_TARGETS="127.0.0.1:$check_port/generate_204" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target quorvel quorvel-devserver quorvel-demo-core

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

# Waits until FILE has a line starting with WORD; prints that line.
wait_line() {
  local file=$1 word=$2 seconds=$3
  for _ in $(seq 1 $((seconds * 10))); do
    if grep -q "^$word " "$file" 2>/dev/null; then grep -m1 "^$word " "$file"; return 0; fi
    sleep 0.1
  done
  return 1
}

# The stand-in VLESS server and the core directory of the demo client.
"$build/quorvel-demo-core" "$demo/core" "$check_port" >"$demo/core.out" &
pids+=($!)
line=$(wait_line "$demo/core.out" link 30) || { echo "the stand-in server did not start" >&2; exit 1; }
link=${line#link }

# The local backend; sign-in codes appear in this terminal.
"$build/tools/devserver/quorvel-devserver" --port "$api_port" --state-dir "$demo/devserver" \
  --extra-link "$link" >"$demo/devserver.out" &
pids+=($!)
line=$(wait_line "$demo/devserver.out" ready 60) || { echo "the local backend did not start" >&2; exit 1; }
read -r _ url ca <<<"$line"

cat <<INFO

  Quorvel demo
  backend: $url (certificate $ca)
  sign in as user@quorvel.test (or any address); the code is printed below.
  The server labelled "stand-in" is a VLESS server on this machine: connect to it.

INFO

QUORVEL_NO_KEYRING=1 "$build/quorvel" "$@"
