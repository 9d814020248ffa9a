#!/usr/bin/env bash
# Start-up to the first painted frame (Release build, private Xvfb).
# Usage: bench/app/run.sh [BUILD_DIR]   (default build/bench)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_SANITIZE=OFF -DOSTREL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target app_startup_bench >/dev/null

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
exec {fdpipe}<> <(:)
Xvfb -displayfd "$fdpipe" -screen 0 1920x1080x24 -nolisten tcp -noreset -dpi 96 >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 10 display <&"$fdpipe"
export DISPLAY=":$display"
export OSTREL_BINARY_DIR="$(cd "$build" && pwd)"
"$build/bench/app/app_startup_bench"
