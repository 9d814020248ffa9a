#!/bin/sh
# Idle CPU of the running program: starts it on an X server, lets the first
# frame settle, then reads its CPU time over a quiet interval. With nothing
# animating the loop must sleep (one wake-up per 125 ms), not spin.
#   bench/ui/idle_cpu.sh BUILD_DIR [DISPLAY] [SECONDS]
set -eu
build=${1:?build directory}
export DISPLAY=${2:-${DISPLAY:-:91}}
seconds=${3:-10}
home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
XDG_DATA_HOME=$home "$build/src/ostrel-companion" &
pid=$!
sleep 3
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
awk -v a="$after" -v b="$before" -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "idle CPU: %.2f %% of one core over %d s (%d ticks)\n", 100 * (a - b) / hz / s, s, a - b }'
