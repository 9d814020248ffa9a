#!/usr/bin/env bash
# Runs the .clang-tidy checks over the program's sources and exits non-zero
# on a finding. The checks read a compile database with one entry per source
# file: the test build compiles its modules in batches, and a batch would
# hide which file a finding is in and check each header once per batch, so
# the database comes from a configure-only build of its own (build/tidy,
# made when missing; nothing in it is compiled).
#
# The Windows sources (`*_win32.cpp`, which the Linux build never compiles)
# get a second pass over a configure-only mingw build of their own
# (build/tidy-win, or OSTREL_TIDY_WIN_BUILD_DIR), when the mingw compiler is
# installed. Its database names GCC's cross compiler: clang is told the
# target and that compiler's C++ headers.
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
jobs="${OSTREL_TIDY_JOBS:-$(nproc)}"
status=0
python3 scripts/tidy-run.py "$build" "$filter" "$jobs" || status=1

mingw=x86_64-w64-mingw32-g++-posix
if command -v "$mingw" >/dev/null; then
  win_build="${OSTREL_TIDY_WIN_BUILD_DIR:-$root/build/tidy-win}"
  if [ ! -f "$win_build/compile_commands.json" ]; then
    cmake -S . -B "$win_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
      -DCMAKE_BUILD_TYPE=Debug -DOSTREL_BUILD_TESTS=OFF -DOSTREL_TEST_HOOKS=ON -DOSTREL_UNITY_BUILD=OFF \
      -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  fi
  # GCC's own C++ header folders, in its search order (clang cannot find a
  # GCC whose version folder is named "12-posix").
  extra=(--extra-arg --target=x86_64-w64-mingw32)
  while read -r folder; do
    case "$folder" in */include/c++*) extra+=(--extra-arg "-isystem$(realpath "$folder")") ;; esac
  done < <("$mingw" -xc++ -E -v - </dev/null 2>&1 | sed -n '/^#include <...> search starts here:/,/^End of search list/p')
  python3 scripts/tidy-run.py "$win_build" "$filter" "$jobs" --also '_win32\.cpp$' "${extra[@]}" || status=1
fi
exit "$status"
