#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs each of them. Figures are
# to be read as ratios against the peer each benchmark names: absolute times
# on a shared machine are noise.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_SANITIZE=OFF -DOSTREL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"

echo "== painter: one full frame, against the same picture in plain cairo"
"$build/bench/paint/paint_bench"
echo "== main window repaint"
"$build/bench/ui/ui_bench"
echo "== chunked upload against a plain PUT of the same bytes (MiB/s)"
"$build/tests/api/api_report_upload_bench" 100
echo "== start-up to the first painted frame, against a bare window"
bench/app/run.sh "$build"
echo "== capture at 1080p, against FFmpeg's x11grab"
bench/capture/run.sh "$build"
echo "== instant replay at 1080p: buffering against FFmpeg's x11grab, 60-second saves"
bench/replay/run.sh "$build"
