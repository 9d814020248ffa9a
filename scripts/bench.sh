#!/usr/bin/env bash
# Every benchmark of the performance table in one command. Builds a Release
# build of its own (build/bench, pointed at a panel origin on loopback where
# nothing listens, so no run leaves the machine), then prints one row per
# figure as min / median / max over RUNS runs. Each run measures the program
# and its peer side by side (one after the other, or at the same time for
# idle CPU), and ratios are taken run by run: on a shared machine only the
# ratios mean much, absolute times drift with the load. Everything runs on
# the CPUs the script was given: `taskset -c 6,7 scripts/bench.sh` keeps
# every process of the run, X servers included, on CPUs 6 and 7.
#
#   scripts/bench.sh [RUNS]     RUNS defaults to 5
#   OSTREL_BENCH_IDLE_SECONDS   the idle interval (default 60)
#   OSTREL_BENCH_JOBS           build jobs (default 3)
#   OSTREL_BENCH_SKIP_REPLAY    set: leave out the instant-replay benchmark at the end
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${1:-5}
idle_seconds=${OSTREL_BENCH_IDLE_SECONDS:-60}
build=$root/build/bench
work=$(mktemp -d)
pids=()
# Every process started here ends with the script, X servers included (a
# server that gets SIGTERM removes its lock file and socket).
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$p" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# What the benchmarks' build and runs need of scripts/install-deps.sh's
# packages (not the Windows build's, nor the browser and tools of the
# tests). Only those missing are installed, so a run on a machine that has
# them all needs neither the network nor root.
scripts/install-deps.sh cmake ninja-build g++ pkg-config \
    libsdl2-dev libx11-dev libxext-dev libxfixes-dev libxcomposite-dev libxdamage-dev libxrandr-dev \
    libcairo2-dev libpixman-1-dev libpango1.0-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libfmt-dev \
    libgtest-dev libgmock-dev libbenchmark-dev \
    fonts-inter fonts-material-design-icons-iconfont ffmpeg openssl python3 \
    xvfb x11-utils time

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_SANITIZE=OFF -DOSTREL_BUILD_BENCH=ON \
    -DOSTREL_BUILD_TESTS=ON -DOSTREL_TEST_HOOKS=OFF -DOSTREL_PANEL_ORIGIN=https://127.0.0.1:9 \
    -DOSTREL_PANEL_EXTRA_CA= "${launcher[@]}" >/dev/null
nice -n 5 ninja -C "$build" -j"${OSTREL_BENCH_JOBS:-3}" ostrel-companion ostrel-fake-game capture_bench \
    app_bare_window app_startup_bench app_refresh_bench repaint_bench upload_bench fast_upload_server relay_bench \
    review_repaint_bench >/dev/null

# min / median / max of the numbers given.
stats() {
    python3 - "$@" <<'EOF'
import statistics, sys
v = sorted(float(x) for x in sys.argv[1:])
print("%8.2f / %8.2f / %8.2f" % (v[0], statistics.median(v), v[-1]))
EOF
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }
row() { printf "%-62s %s\n" "$1" "$(stats "${@:2}")"; }
load() { awk '{ print $1, $2, $3 }' /proc/loadavg; }

# A private X server on a free display; sets `display` to its number. Not
# in a command substitution: the server's id must reach `pids` of this shell.
# Xvfb picks the first free number itself and writes it back once it
# accepts clients, so servers of tests and other runs never collide with it.
start_x() {
    local fd
    exec {fd}<> <(:)
    Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp -noreset -dpi 96 >/dev/null 2>&1 &
    pids+=($!)
    # The limit only ends a run whose server never came up.
    if ! read -r -t 120 display <&"$fd" || [ -z "$display" ]; then
        echo "$0: Xvfb did not start" >&2
        exit 1
    fi
    exec {fd}<&-
}

# The CPUs this run may use (taskset or a cpuset may have narrowed them),
# in order: the arms pinned to one CPU are pinned among these, never to
# others.
cpus=()
IFS=, read -r -a parts < <(awk '/^Cpus_allowed_list:/ { print $2 }' /proc/self/status)
for part in "${parts[@]}"; do
    case $part in
        *-*) mapfile -t -O "${#cpus[@]}" cpus < <(seq "${part%-*}" "${part#*-}") ;;
        *) cpus+=("$part") ;;
    esac
done

# CPU seconds (user + system, children included) and peak resident KiB of
# a command.
cpu_and_peak() {
    /usr/bin/time -f '%U %S %M' -o "$work/time" "$@" >/dev/null 2>&1
    awk '{ printf "%.3f %d\n", $1 + $2, $3 }' "$work/time"
}

# CPU nanoseconds used so far by every thread of a process.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }

echo "machine: $(nproc --all) cores, this run on CPUs ${cpus[*]}, load average at start $(load); $runs runs per figure"

# ---- capture: 300 frames of a 1080p window, against FFmpeg's x11grab ----
start_x
export DISPLAY=":$display"
# A fixed load: a new picture every 33 ms whatever the game manages to draw,
# the whole picture a function of its counter, so frames caught by any arm
# can be counted and drawn again for the raw-pipe floor.
"$build/tools/fake-game/ostrel-fake-game" --size 1920x1080 --position 0,0 --clock-counter 33 --counter-picture \
    >"$work/window" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/window" ] && break; sleep 0.1; done
window=$(cat "$work/window")
frames=300
encode=(-map 0:v:0 -map_metadata -1 -map_metadata:s:v -1 -map_chapters -1
    -vf 'scale=w=min(1280\,iw):h=min(720\,ih):force_original_aspect_ratio=decrease:force_divisible_by=2,setsar=1'
    -r 30 -c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 1200k -maxrate 1200k -bufsize 1200k -an
    -movflags +faststart -f mp4)
record_ratios=() grab_ratios=() record_peaks=() record_own_peaks=()
floor_ratios=() floor_own=() floor_distinct_ours=() floor_distinct_floor=() x11grab_distinct=()
echo "recording against the raw-pipe floor on the same pictures (CPU s; frames encoded, distinct among them):"
for run in $(seq "$runs"); do
    # The recording and FFmpeg alone on exactly the pictures it holds.
    read -r f_ours f_floor o_frames o_distinct l_frames l_distinct f_own < <(bench/capture/record_vs_floor.sh \
        "$build" "$window" $frames "$work/floor")
    floor_ratios+=("$(ratio "$f_ours" "$f_floor")")
    floor_own+=("$(awk -v a="$f_own" -v b="$f_ours" 'BEGIN { printf "%.2f", 100 * a / b }')")
    floor_distinct_ours+=("$o_distinct") floor_distinct_floor+=("$l_distinct")
    echo "  run $run (load $(load)): ours $f_ours ($o_frames frames, $o_distinct distinct)," \
        "floor $f_floor ($l_frames frames, $l_distinct distinct), ratio $(ratio "$f_ours" "$f_floor")"
    rm -rf "$work/clips" && mkdir "$work/clips"
    /usr/bin/time -f '%U %S %M' -o "$work/time" "$build/bench/capture/capture_bench" record "$window" $frames \
        "$work/clips" >"$work/record.out" 2>/dev/null
    read -r ours peak < <(awk '{ printf "%.3f %d\n", $1 + $2, $3 }' "$work/time")
    own_peak=$(awk '/^peak_rss_kib/ { print $2 }' "$work/record.out")
    read -r theirs _ < <(cpu_and_peak ffmpeg -hide_banner -loglevel error -y -f x11grab -draw_mouse 0 -framerate 30 \
        -window_id "$window" -i "$DISPLAY" -frames:v $frames "${encode[@]}" "$work/x11grab.mp4")
    x11grab_distinct+=("$(bench/capture/frame_counters.py "$work/x11grab.mp4" 1920 2>&1 >/dev/null | awk '{ print $3 }')")
    read -r grab_ours _ < <(cpu_and_peak "$build/bench/capture/capture_bench" grab "$window" $frames)
    read -r grab_theirs _ < <(cpu_and_peak ffmpeg -hide_banner -loglevel error -f x11grab -draw_mouse 0 \
        -framerate 30 -window_id "$window" -i "$DISPLAY" -frames:v $frames -f null -)
    record_ratios+=("$(ratio "$ours" "$theirs")")
    grab_ratios+=("$(ratio "$grab_ours" "$grab_theirs")")
    record_peaks+=("$(awk -v k="$peak" 'BEGIN { print k / 1024 }')")
    record_own_peaks+=("$(awk -v k="${own_peak:-0}" 'BEGIN { print k / 1024 }')")
done

# ---- idle CPU against a bare SDL window, both at once on one X server ----
# Both on the same vCPU, another one each run: the vCPUs of these virtual
# machines differ in speed by up to 1.7 times (a process keeps its vCPU's
# speed for its whole run), which would otherwise decide the ratio.
idle_ours=() idle_bare=() idle_ratios=() idle_peaks=()
for run in $(seq "$runs"); do
    mkdir -p "$work/data$run"
    cpu=${cpus[$(((run - 1) % ${#cpus[@]}))]}
    XDG_DATA_HOME="$work/data$run" SDL_HINT_NO_SIGNAL_HANDLERS=1 taskset -c "$cpu" "$build/src/ostrel-companion" \
        >/dev/null 2>&1 &
    ours_pid=$!
    pids+=("$ours_pid")
    taskset -c "$cpu" "$build/bench/app/app_bare_window" >/dev/null 2>&1 &
    bare_pid=$!
    pids+=("$bare_pid")
    sleep 5  # start-up, the first frame and the first update check settle
    a0=$(cpu_ns $ours_pid) b0=$(cpu_ns $bare_pid)
    sleep "$idle_seconds"
    a1=$(cpu_ns $ours_pid) b1=$(cpu_ns $bare_pid)
    idle_peaks+=("$(awk '/VmHWM/ { print $2 / 1024 }' /proc/$ours_pid/status)")
    kill -9 $ours_pid $bare_pid 2>/dev/null || true
    wait $ours_pid $bare_pid 2>/dev/null || true
    idle_ours+=("$(awk -v d=$((a1 - a0)) -v s="$idle_seconds" 'BEGIN { printf "%.4f", 100 * d / (s * 1e9) }')")
    idle_bare+=("$(awk -v d=$((b1 - b0)) -v s="$idle_seconds" 'BEGIN { printf "%.4f", 100 * d / (s * 1e9) }')")
    idle_ratios+=("$(ratio $((a1 - a0)) $((b1 - b0 > 0 ? b1 - b0 : 1)))")
done

# ---- start-up to the first painted frame, against a bare SDL window ----
startup_ratios=()
while read -r _ _ ours bare; do
    startup_ratios+=("$(ratio "$ours" "$bare")")
done < <(OSTREL_BINARY_DIR="$build" "$build/bench/app/app_startup_bench" pairs "$runs")

# ---- a clip library of 10,000 clips: the first frame and a Refresh ----
library_clips=10000
library_ratios=() refresh_ratios=() refresh_list=()
while read -r _ _ full empty; do
    library_ratios+=("$(ratio "$full" "$empty")")
done < <(OSTREL_BINARY_DIR="$build" "$build/bench/app/app_startup_bench" library "$library_clips" "$runs")
while read -r _ _ full empty listed; do
    refresh_ratios+=("$(ratio "$full" "$empty")")
    refresh_list+=("$listed")
done < <("$build/bench/app/app_refresh_bench" "$library_clips" "$runs")

# ---- repaint of the main window ----
p50=() p95=() c50=() c95=()
for run in $(seq "$runs"); do
    read -r _ a b c d < <("$build/bench/ui/repaint_bench" 300)
    p50+=("$a") p95+=("$b") c50+=("$c") c95+=("$d")
done

# ---- repaint of each built page, pinned to each vCPU in turn ----
# The vCPUs differ in speed, so every page is measured on every one this
# run may use: the rows give min / median / max over them, the table each
# vCPU. The last page scrolls by three pixels every frame.
pages=(main-landing main-recorder main-recordings main-studio-edit main-studio-compare main-recent-actions
    main-settings main-overlay-layout home-cadet-training report-cadet-intake trainer-checks review-evidence
    review-changes report-cadet-checklist-scrolling)
declare -A page_p95=()
for cpu in "${cpus[@]}"; do
    while read -r _ page _ b _ _; do
        page_p95[$page]+="$b "
        page_p95[$page@$cpu]=$b
    done < <(taskset -c "$cpu" "$build/bench/ui/repaint_bench" 200 "${pages[@]}")
done

# ---- chunked upload of 100 MiB, against libcurl's plain PUT ----
panel_ratios=() fast_ratios=() upload_peak=()
while read -r server value chunked plain; do
    case $server in
        panel) panel_ratios+=("$(ratio "$plain" "$chunked")") ;;
        fast) fast_ratios+=("$(ratio "$plain" "$chunked")") ;;
        peak_rss_kib) upload_peak+=("$(awk -v k="$value" 'BEGIN { print k / 1024 }')") ;;
    esac
done < <(OSTREL_SOURCE_DIR="$root" "$build/bench/upload/upload_bench" "$runs" 100)

# ---- a report with three 50 MiB clips end to end, against plain PUTs ----
report_ratios=()
nice -n 5 ninja -C "$build" -j"${OSTREL_BENCH_JOBS:-3}" report_upload_bench >/dev/null
while read -r _ _ ours plain; do
    report_ratios+=("$(ratio "$plain" "$ours")")
done < <(OSTREL_SOURCE_DIR="$root" "$build/bench/upload/report_upload_bench" "$runs")

# ---- FFmpeg decoding a 60-second clip through the review relay ----
# ... and what the relay reads for a still of a 12 Mbit/s recording and for
# the preview of it and of the 1.2 Mbit/s clip, against what FFmpeg needs by
# their packet tables.
relay_ratios=() relay_panel_ratios=() relay_still=() relay_still_beyond=() relay_played=() relay_clip_played=()
while read -r local relay through_panel still beyond played clip_played; do
    relay_ratios+=("$(ratio "$local" "$relay")")
    relay_panel_ratios+=("$(ratio "$local" "$through_panel")")
    relay_still+=("$still") relay_still_beyond+=("$beyond")
    relay_played+=("$played") relay_clip_played+=("$clip_played")
done < <(OSTREL_SOURCE_DIR="$root" "$build/bench/review/relay_bench" "$runs" 60)

echo
echo "                                                               min /   median /      max"
row "CPU to record 300 frames at 1080p, ours / raw-pipe floor (x)" "${floor_ratios[@]}"
row "  distinct pictures encoded, ours" "${floor_distinct_ours[@]}"
row "  distinct pictures encoded, raw-pipe floor" "${floor_distinct_floor[@]}"
row "  our own process, % of the recording's CPU" "${floor_own[@]}"
row "CPU to record 300 frames at 1080p, ours / x11grab (x)" "${record_ratios[@]}"
row "  distinct pictures x11grab caught of 300" "${x11grab_distinct[@]}"
row "grab only, 300 frames, ours / x11grab to null (x)" "${grab_ratios[@]}"
row "idle CPU over ${idle_seconds} s, ours (% of a core)" "${idle_ours[@]}"
row "idle CPU, bare SDL window with 125 ms waits (% of a core)" "${idle_bare[@]}"
row "idle CPU, ours / bare window (x)" "${idle_ratios[@]}"
row "repaint of the main window, p50 wall (ms)" "${p50[@]}"
row "repaint of the main window, p95 wall (ms)" "${p95[@]}"
row "repaint of the main window, p95 thread CPU (ms)" "${c95[@]}"
for page in "${pages[@]}"; do
    # shellcheck disable=SC2086
    row "repaint p95 wall (ms) over the vCPUs: $page" ${page_p95[$page]}
done
row "start-up to first painted frame, ours / bare window (x)" "${startup_ratios[@]}"
row "first frame, 10,000 clips / empty library (x)" "${library_ratios[@]}"
row "Refresh, UI thread held, 10,000 clips / empty library (x)" "${refresh_ratios[@]}"
row "Refresh, 10,000 clips listed after (ms)" "${refresh_list[@]}"
row "upload 100 MiB via the development panel, ours / plain PUT" "${panel_ratios[@]}"
row "upload 100 MiB via a fast discarding server, ours / plain PUT" "${fast_ratios[@]}"
row "report with three 50 MiB clips end to end, ours / plain PUTs" "${report_ratios[@]}"
row "peak memory idle (MiB)" "${idle_peaks[@]}"
row "peak memory recording 1080p, our process (MiB)" "${record_own_peaks[@]}"
row "peak memory recording 1080p, largest process: FFmpeg (MiB)" "${record_peaks[@]}"
row "decode 60 s through the relay, speed of local file = 1 (x)" "${relay_ratios[@]}"
row "decode 60 s through relay and dev panel, local file = 1 (x)" "${relay_panel_ratios[@]}"
row "relay reads per still frame / bytes FFmpeg needs (x)" "${relay_still[@]}"
row "relay reads per still beyond 1.2 x needed, most (KiB)" "${relay_still_beyond[@]}"
row "relay reads per played second of preview / needed (x)" "${relay_played[@]}"
row "relay reads per played second, 1.2 Mbit/s clip / needed (x)" "${relay_clip_played[@]}"
if [ ${#upload_peak[@]} -gt 0 ]; then row "peak memory uploading (MiB, one process)" "${upload_peak[@]}"; fi
echo
echo "== the review screen: large documents against a small one, and the memory reviews leave behind"
bench/review/run.sh "$runs" "$build/bench/review/review_repaint_bench"
echo "load average at the end $(load)"
echo
echo "repaint p95 wall (ms) by vCPU (taskset)"
printf "%-34s" "page"
for cpu in "${cpus[@]}"; do printf "%7s" "cpu$cpu"; done
echo
for page in "${pages[@]}"; do
    printf "%-34s" "$page"
    for cpu in "${cpus[@]}"; do printf "%7.2f" "${page_p95[$page@$cpu]}"; done
    echo
done

# The instant-replay buffer's own benchmark (its figures are not rows of
# the table above): buffering against x11grab, and 60-second saves.
if [ -z "${OSTREL_BENCH_SKIP_REPLAY:-}" ]; then
    echo
    echo "== instant replay at 1080p: buffering against FFmpeg's x11grab, 60-second saves"
    nice -n 5 ninja -C "$build" -j"${OSTREL_BENCH_JOBS:-3}" replay_bench >/dev/null
    bench/replay/run.sh "$build"
fi

# Benchmarks of single layers, each against the peer it names.
echo
nice -n 5 ninja -C "$build" -j"${OSTREL_BENCH_JOBS:-3}" paint_bench json_bench >/dev/null
echo "== painter: one full frame, against the same picture in plain cairo"
"$build/bench/paint/paint_bench"
echo "== JSON objects of many keys, in byte order and in declared order: items/s falls as the objects outgrow the"
echo "   caches (at 200,000 keys to about 0.6 and 0.3 of the rate at 2,000), not 100 times as a quadratic parse's would"
"$build/bench/core/json_bench"
