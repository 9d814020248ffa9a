#!/usr/bin/env bash
# The instant-replay benchmark at 1080p. Starts a private Xvfb and the fake
# game (1920x1080 at 60 frames a second), then:
#   1. CPU seconds (user + system, children included) per minute of
#      buffering: our capture path into the segment encode against FFmpeg's
#      own x11grab of the same window into the same encode and segment
#      muxer, over the same number of frames;
#   2. 60-second saves while the buffer runs: the wait for the segment open
#      at the request to close (the buffer's segment length, not work), then
#      the save's own wall time against the clip's length (goal: at most
#      1/60) and the bytes it wrote against the clip's size (about 2: the
#      join writes the clip, and -movflags +faststart rewrites it to put the
#      index in front).
# Usage: bench/replay/run.sh BUILD_DIR [RUNS] [SECONDS]
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR [RUNS] [SECONDS]}
runs=${2:-3}
seconds=${3:-60}
bench=$build/bench/replay/replay_bench
game=$build/tools/fake-game/ostrel-fake-game
frames=$((seconds * 30))
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
export XDG_DATA_HOME=$work/data

exec {fdpipe}<> <(:)
Xvfb -displayfd "$fdpipe" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
read -r -t 10 display <&"$fdpipe"
export DISPLAY=":$display"
"$game" --size 1920x1080 --position 0,0 >"$work/window" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/window" ] && break; sleep 0.1; done
window=$(cat "$work/window")

segment=(-vf 'scale=w=min(1280\,iw):h=min(720\,ih):force_original_aspect_ratio=decrease:force_divisible_by=2,setsar=1'
         -an -c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 1200k -maxrate 1200k -bufsize 1200k -r 30
         -g 60 -keyint_min 60 -sc_threshold 0 -bf 0 -f segment -segment_time 2 -reset_timestamps 1
         -segment_format mp4 segment-%08d.mp4)
cpu() {  # prints user+system seconds of the command, children included
    /usr/bin/time -f '%U %S' -o "$work/time" "$@" >/dev/null 2>&1
    awk '{ printf "%.2f\n", $1 + $2 }' "$work/time"
}
echo "== CPU per minute of buffering ($frames frames of 1920x1080), ours against x11grab"
for run in $(seq "$runs"); do
    ours=$(cpu "$bench" buffer "$window" $frames)
    rm -rf "$work/x11grab" && mkdir "$work/x11grab"
    theirs=$(cd "$work/x11grab" && cpu ffmpeg -hide_banner -loglevel error -n -f x11grab -draw_mouse 0 -framerate 30 \
             -window_id "$window" -i "$DISPLAY" -frames:v $frames "${segment[@]}")
    echo "run $run: cpu s per minute ours $(awk "BEGIN{printf \"%.2f\", $ours*1800/$frames}")" \
         "x11grab $(awk "BEGIN{printf \"%.2f\", $theirs*1800/$frames}") ratio $(awk "BEGIN{printf \"%.2f\", $ours/$theirs}")"
done

echo "== 60-second saves while buffering"
mkdir -p "$work/clips"
"$bench" save "$window" 64 "$runs" "$work/clips"
