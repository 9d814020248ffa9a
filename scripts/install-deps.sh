#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need,
# when any of them is missing. Safe to run again. Given package names, it
# installs only those of them that are missing, and nothing else (the
# benchmark script names the benchmarks' own).
#
#   scripts/install-deps.sh [PACKAGE...]
set -euo pipefail

packages=("$@")
[ $# -gt 0 ] || packages=(
  # build
  cmake ninja-build g++ lld pkg-config
  libsdl2-dev libx11-dev libxext-dev libxfixes-dev libxcomposite-dev libxdamage-dev libxrandr-dev
  libcairo2-dev libpixman-1-dev libpango1.0-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # run
  ffmpeg fonts-inter fonts-material-design-icons-iconfont xdg-utils xdg-user-dirs openssl python3
  # tests
  xvfb x11-utils xdotool openbox imagemagick time xcompmgr chromium nodejs desktop-file-utils
  # the face Wine's own dialogs are laid out with in the Windows tests
  fonts-dejavu-core
  # the Windows build and its tests: mingw-w64 (posix threads), GoogleTest's
  # sources, and the 64-bit Wine that runs the tests; the variable Inter
  # fonts and fonttools, from which that build cuts the faces it carries;
  # llvm's archiver, much quicker than GNU ar on the Windows objects
  g++-mingw-w64-x86-64-posix googletest wine64 fonts-inter-variable python3-fonttools llvm
  # the format and fault checks the test command runs beside the tests
  clang-format clang-tidy
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

[ $# -eq 0 ] || exit 0

# Debian's nodejs comes without npm; other Node.js packages bring their own.
if ! command -v npm >/dev/null 2>&1; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends npm
fi

# The Windows FFmpeg and FFprobe the Windows build's media tests run under
# Wine. The packages declare os "win32", hence --force.
windows_media="$(dirname "$0")/../tests/windows-media"
if [ ! -f "$windows_media/node_modules/@ffmpeg-installer/win32-x64/ffmpeg.exe" ] ||
  [ ! -f "$windows_media/node_modules/@ffprobe-installer/win32-x64/ffprobe.exe" ]; then
  (cd "$windows_media" && npm install --force --no-audit --no-fund --silent >/dev/null)
fi
