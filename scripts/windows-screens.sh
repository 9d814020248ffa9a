#!/usr/bin/env bash
# Renders the snapshot tool's scenes with the Windows build (GDI+) under Wine
# into docs/screens/windows/, each under the name its Linux picture has in
# docs/screens/. Run from the tree's root after building the mingw build's
# `ostrel-snapshot` target (for example /work/tools/hbuild.sh win --target
# ostrel-snapshot, or scripts/build-windows.sh):
#
#   scripts/windows-screens.sh [BUILD_DIR] [SCENE...]
#
# BUILD_DIR defaults to build/test-win; with no scene named, every scene
# that has a Linux picture is rendered. The Wine prefix, X server and
# wineserver are the build's own (cmake/windows/wine.cmake), started for
# the run and ended after it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test-win}
[ $# -gt 0 ] && shift
build=$(cd "$build" && pwd)
tool="$build/tools/snapshot/ostrel-snapshot.exe"
[ -f "$tool" ] || { echo "$0: no $tool (build the ostrel-snapshot target first)" >&2; exit 1; }

root="$build/wine"
mkdir -p "$root/home" "$root/fontconfig-cache"
[ -f "$root/fonts.conf" ] || printf '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n<fontconfig>\n  <cachedir>%s</cachedir>\n</fontconfig>\n' "$root/fontconfig-cache" >"$root/fonts.conf"
export WINEPREFIX="$root/prefix" WINELOADER=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver64 \
  WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d HOME="$root/home" \
  XDG_DATA_HOME="$root/home/.local/share" XDG_CONFIG_HOME="$root/home/.config" XDG_CACHE_HOME="$root/home/.cache" \
  FONTCONFIG_FILE="$root/fonts.conf"
unset DISPLAY WAYLAND_DISPLAY

out=docs/screens/windows
mkdir -p "$out"
if [ $# -gt 0 ]; then
  scenes=("$@")
else
  # The scenes with a Linux picture (the others are the tool's own checks).
  mapfile -t scenes < <(for f in docs/screens/*.png; do basename "$f" .png; done)
fi

cmake/windows/wine-server.sh start
trap 'cmake/windows/wine-server.sh stop' EXIT
listed=$(cmake/windows/run-test.sh "$WINELOADER" "$tool" --list | awk '{print $1}')
failed=0
for scene in "${scenes[@]}"; do
  # A picture that is no scene (a screenshot taken otherwise) has no
  # Windows twin.
  grep -qx -- "$scene" <<<"$listed" || { echo "skipped $scene (no such scene)"; continue; }
  if cmake/windows/run-test.sh "$WINELOADER" "$tool" "$scene" "$out/$scene.png" >/dev/null; then
    echo "rendered $scene"
  else
    echo "$0: $scene failed" >&2
    failed=1
  fi
done
exit "$failed"
