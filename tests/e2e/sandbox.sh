#!/usr/bin/env bash
# sandbox.sh RUN_DIR COMMAND...: runs COMMAND in new user, network, mount and
# process namespaces, with loopback up, an empty tmpfs on RUN_DIR and a /proc
# that shows only the namespace's processes.
set -euo pipefail
if [ "${QUORVEL_IN_SANDBOX:-}" != 1 ]; then
  exec env QUORVEL_IN_SANDBOX=1 unshare --map-root-user --net --mount --pid --fork --mount-proc "$0" "$@"
fi
run=$1
shift
ip link set lo up
mkdir -p "$run"
mount -t tmpfs -o mode=0700 quorvel-e2e "$run"
exec "$@"
