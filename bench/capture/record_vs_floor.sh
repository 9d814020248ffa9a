#!/usr/bin/env bash
# One pair of the recording against its floor: a whole recording of FRAMES
# frames of the fake game's window by our capture path, then FFmpeg alone
# encoding, from a raw pipe with the recorder's own arguments, exactly the
# pictures the recording holds (read back by the game's counter and drawn
# again by the game, at the recorder's 30 a second). Both encode the same
# distinct pictures, so the ratio is what our capture adds to the encode.
# The game must run with --counter-picture so a counter stands for one
# picture.
#
#   record_vs_floor.sh BUILD_DIR WINDOW FRAMES WORK_DIR
#
# Prints: ours_cpu_s floor_cpu_s ours_frames ours_distinct floor_frames
# floor_distinct own_cpu_s (CPU seconds are user + system, children
# included; own_cpu_s is our process without FFmpeg).
set -euo pipefail
build=${1:?} window=${2:?} frames=${3:?} work=${4:?}
here=$(cd "$(dirname "$0")" && pwd)
game=$build/tools/fake-game/ostrel-fake-game
read -r width height < <(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')

rm -rf "$work/clips" && mkdir -p "$work/clips"
/usr/bin/time -f '%U %S' -o "$work/ours.time" "$build/bench/capture/capture_bench" record "$window" "$frames" \
    "$work/clips" >"$work/ours.out" 2>/dev/null
clip=$(find "$work/clips" -name '*.mp4' | head -1)
"$here/frame_counters.py" "$clip" "$width" >"$work/ours.counters" 2>"$work/ours.count"

# An unreadable strip (none is expected) takes the picture before it.
rm -f "$work/floor.mp4"
awk 'BEGIN { last = 0 } $1 != "-" { last = $1 } { print last }' "$work/ours.counters" >"$work/floor.sequence"
"$game" --render-counters --counter-picture --fps 30 --size "${width}x${height}" <"$work/floor.sequence" |
    /usr/bin/time -f '%U %S' -o "$work/floor.time" ffmpeg -hide_banner -loglevel error -n -f rawvideo \
        -pix_fmt bgra -s "${width}x${height}" -framerate 30 -i pipe:0 -map 0:v:0 -map_metadata -1 \
        -map_metadata:s:v -1 -map_chapters -1 \
        -vf 'scale=w=min(1280\,iw):h=min(720\,ih):force_original_aspect_ratio=decrease:force_divisible_by=2,setsar=1' \
        -r 30 -c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 1200k -maxrate 1200k -bufsize 1200k -an \
        -movflags +faststart -f mp4 "$work/floor.mp4"
"$here/frame_counters.py" "$work/floor.mp4" "$width" >/dev/null 2>"$work/floor.count"
rm -f "$work/floor.mp4"

cpu() { awk '{ printf "%.3f", $1 + $2 }' "$1"; }
counts() { awk '{ print $1, $3 }' "$1"; }
echo "$(cpu "$work/ours.time") $(cpu "$work/floor.time") $(counts "$work/ours.count") $(counts "$work/floor.count")" \
    "$(awk '/^own_cpu_s/ { print $2 }' "$work/ours.out")"
