#!/usr/bin/env bash
# Runs the .clang-tidy checks over the program's sources and exits non-zero
# on a finding. The checks read a compile database with one entry per source
# file: the test build compiles its modules in batches, and a batch would
# hide which file a finding is in and check each header once per batch, so
# the database comes from a configure-only build of its own (build/tidy,
# made when missing; nothing in it is compiled).
#
#   scripts/tidy.sh [BUILD_DIR] [FILE_REGEX]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="${1:-$root/build/tidy}"
# The sources of the tree only, not those a build generates under src/.
filter="${2:-^$root/src/}"
if [ ! -f "$build/compile_commands.json" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOSTREL_BUILD_TESTS=OFF -DOSTREL_TEST_HOOKS=ON \
    -DOSTREL_UNITY_BUILD=OFF \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
fi
if grep -q '/Unity/unity_' "$build/compile_commands.json"; then
  echo "tidy.sh: $build compiles in batches; give a build configured with -DOSTREL_UNITY_BUILD=OFF" >&2
  exit 1
fi
# Only findings and errors are printed, so that a failure elsewhere in the
# test command's output stays in sight; a unit found clean before with the
# very same input is not checked again (see tidy-run.py).
python3 scripts/tidy-run.py "$build" "$filter" "${OSTREL_TIDY_JOBS:-$(nproc)}"
