#!/usr/bin/env bash
# The capture benchmark at 1080p. Starts a private Xvfb and the fake game
# (1920x1080, a new picture every 33 ms), then:
#   1. grab + hand-off time per frame (Google Benchmark);
#   2. CPU seconds (user + system, children included) of a 300-frame
#      recording by our capture path against FFmpeg's x11grab of the same
#      window with the same encode, and of the grab alone against x11grab
#      into the null muxer;
#   3. the recording against FFmpeg alone encoding the same pictures from a
#      raw pipe, with the distinct pictures each encoded.
# Usage: bench/capture/run.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR [RUNS]}
runs=${2:-3}
bench=$build/bench/capture/capture_bench
game=$build/tools/fake-game/ostrel-fake-game
frames=300
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

exec {fdpipe}<> <(:)
Xvfb -displayfd "$fdpipe" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
read -r -t 10 display <&"$fdpipe"
export DISPLAY=":$display"
# A new picture every 33 ms, each a function of its counter (see
# record_vs_floor.sh).
"$game" --size 1920x1080 --position 0,0 --clock-counter 33 --counter-picture >"$work/window" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/window" ] && break; sleep 0.1; done
window=$(cat "$work/window")

echo "== grab + hand-off per frame (1920x1080)"
OSTREL_BENCH_WINDOW=$window "$bench" --benchmark_min_time=3

encode=(-map 0:v:0 -map_metadata -1 -map_metadata:s:v -1 -map_chapters -1
        -vf 'scale=w=min(1280\,iw):h=min(720\,ih):force_original_aspect_ratio=decrease:force_divisible_by=2,setsar=1'
        -r 30 -c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 1200k -maxrate 1200k -bufsize 1200k -an
        -movflags +faststart -f mp4)
cpu() {  # prints user+system seconds of the command, children included
    /usr/bin/time -f '%U %S' -o "$work/time" "$@" >/dev/null 2>&1
    awk '{ printf "%.2f\n", $1 + $2 }' "$work/time"
}
for run in $(seq "$runs"); do
    read -r f_ours f_floor o_frames o_distinct l_frames l_distinct f_own < <("$(dirname "$0")/record_vs_floor.sh" \
        "$build" "$window" $frames "$work/floor")
    echo "run $run: recording cpu s ours $f_ours ($o_frames frames, $o_distinct distinct; own process $f_own)" \
         "raw-pipe floor $f_floor ($l_frames frames, $l_distinct distinct) ratio $(awk "BEGIN{printf \"%.3f\", $f_ours/$f_floor}")"
    rm -rf "$work/clips" && mkdir "$work/clips"
    ours=$(cpu "$bench" record "$window" $frames "$work/clips")
    theirs=$(cpu ffmpeg -hide_banner -loglevel error -y -f x11grab -draw_mouse 0 -framerate 30 -window_id "$window" \
             -i "$DISPLAY" -frames:v $frames "${encode[@]}" "$work/x11grab.mp4")
    grab_ours=$(cpu "$bench" grab "$window" $frames)
    grab_theirs=$(cpu ffmpeg -hide_banner -loglevel error -f x11grab -draw_mouse 0 -framerate 30 -window_id "$window" \
                  -i "$DISPLAY" -frames:v $frames -f null -)
    echo "run $run: recording cpu s ours $ours x11grab $theirs ratio $(awk "BEGIN{printf \"%.2f\", $ours/$theirs}");" \
         "grab only ours $grab_ours x11grab $grab_theirs ratio $(awk "BEGIN{printf \"%.2f\", $grab_ours/$grab_theirs}")"
done
