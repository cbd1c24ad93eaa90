#!/usr/bin/env bash
# Cold start to the first drawn window and resident memory of the idle window:
# the client (sign-in page, then the home page with a stored sign-in) next to
# a bare gtkmm window, in one run. Needs a display (bench.sh brings Xvfb).
set -euo pipefail
build=${1:-build-bench}
runs=${RUNS:-5}
client="$build/quorvel"
bare="$build/bench-tools/bare_window"
[ -x "$client" ] && [ -x "$bare" ] || { echo "build $build first"; exit 1; }

now_ms() { date +%s%3N; }

# Starts a program, waits for its visible window, then for the idle state;
# prints "start_ms rss_kb".
measure() {
  local config=$1; shift
  local t0 pid id rss
  t0=$(now_ms)
  XDG_CONFIG_HOME="$config" QUORVEL_NO_KEYRING=1 "$@" >/dev/null 2>&1 &
  pid=$!
  id=""
  for _ in $(seq 1 2000); do
    id=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Quorvel$' 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.005
  done
  local t1
  t1=$(now_ms)
  sleep 3
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$((t1 - t0)) $rss"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/signed-out" "$tmp/signed-in/quorvel"
# A stored sign-in with a cached account shows the home page at once.
cat >"$tmp/signed-in/quorvel/prefs.json" <<'JSON'
{"auth_token":"bench","me_cache":"{\"email\":\"bench@quorvel.test\",\"status\":\"active\",\"expire\":null,\"subscription_url\":\"https://m1.localhost/sub/bench\",\"is_admin\":false,\"devices_used\":1,\"devices_limit\":3}","tour_done_v2":true}
JSON

for kind in bare login home; do
  : >"$tmp/$kind"
  for _ in $(seq 1 "$runs"); do
    case $kind in
      bare) measure "$tmp/signed-out" "$bare" >>"$tmp/$kind" ;;
      login) measure "$tmp/signed-out" "$client" >>"$tmp/$kind" ;;
      home) measure "$tmp/signed-in" "$client" >>"$tmp/$kind" ;;
    esac
  done
done

bare_t=$(cut -d' ' -f1 "$tmp/bare" | median); bare_m=$(cut -d' ' -f2 "$tmp/bare" | median)
login_t=$(cut -d' ' -f1 "$tmp/login" | median); login_m=$(cut -d' ' -f2 "$tmp/login" | median)
home_t=$(cut -d' ' -f1 "$tmp/home" | median); home_m=$(cut -d' ' -f2 "$tmp/home" | median)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
printf '\n%-28s %10s %10s\n' "window (median of $runs)" "start ms" "RSS KiB"
printf '%-28s %10s %10s\n' "bare gtkmm window" "$bare_t" "$bare_m"
printf '%-28s %10s %10s   start %sx (goal <= 1.3x)\n' "client, sign-in page" "$login_t" "$login_m" "$(ratio "$login_t" "$bare_t")"
printf '%-28s %10s %10s   memory %sx (goal <= 1.5x)\n' "client, idle home page" "$home_t" "$home_m" "$(ratio "$home_m" "$bare_m")"
