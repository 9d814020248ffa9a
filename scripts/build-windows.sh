#!/usr/bin/env bash
# Builds the Windows release program: one static ostrel-companion.exe
# (cross-built with mingw-w64; it needs only Windows' own DLLs) that carries
# its icon and version, and installs, repairs and removes itself. The
# result is build/release-win/dist/ostrel-companion.exe.
#
#   scripts/build-windows.sh                      # the built-in panel origin
#   OSTREL_PANEL_ORIGIN=https://panel.example scripts/build-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build/release-win"
args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release -DOSTREL_BUILD_TESTS=OFF)
[ -n "${OSTREL_PANEL_ORIGIN:-}" ] && args+=("-DOSTREL_PANEL_ORIGIN=$OSTREL_PANEL_ORIGIN")
command -v ccache >/dev/null && args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

cmake -S . -B "$build" -G Ninja "${args[@]}" >/dev/null
targets=$(cmake --build "$build" --target help)
if ! grep -q '^ostrel-companion:' <<<"$targets"; then
  echo "$0: this tree does not build the program for Windows yet (src/CMakeLists.txt)." >&2
  exit 1
fi
cmake --build "$build" --target ostrel-companion
exe="$build/src/ostrel-companion.exe"

# Only system DLLs: a C++ runtime or thread library DLL would have to ship
# beside the program, and the installer copies the program alone.
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
if grep -Eiq '^(libstdc\+\+|libgcc|libwinpthread)' <<<"$imports"; then
  echo "$0: $exe needs a DLL of the toolchain:" >&2
  echo "$imports" >&2
  exit 1
fi
mkdir -p "$build/dist"
x86_64-w64-mingw32-strip -o "$build/dist/ostrel-companion.exe" "$exe"
echo "$build/dist/ostrel-companion.exe"
