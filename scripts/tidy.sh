#!/usr/bin/env bash
# Runs the .clang-tidy checks over the program's sources, using the compile
# database of a build (default: the test build). Exits non-zero on a finding.
#
#   scripts/tidy.sh [BUILD_DIR] [FILE_REGEX]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/test}"
filter="${2:-/src/}"
[ -f "$build/compile_commands.json" ] || { echo "no compile database in $build (configure it first)"; exit 1; }
exec run-clang-tidy -quiet -p "$build" -j "${OSTREL_TIDY_JOBS:-$(nproc)}" "$filter"
