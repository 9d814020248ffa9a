#!/usr/bin/env bash
# The review screen's rows: repaints, opening, section switches, wheel
# notches and reloads of three large review documents against a small one,
# as ratios taken run by run (min / median / max over RUNS runs).
#
# Opening is time to content against the small document's, and against the
# allowance 2 × the small document's opening plus the transfer of the
# extra bytes, at each link rate of OSTREL_BENCH_LINK_MBITS (Mbit/s, default
# "100 1000"): at most 1 meets it.
#
# Then the memory the review leaves behind: the resident size after 30
# opens and closes of the three large documents in turn against the size
# after the first (at most 1.1 meets it), from a process of its own each
# run.
#
# Usage: bench/review/run.sh RUNS BENCH_BINARY [BENCH_BINARY...]
# With several binaries (builds of different revisions of the same bench)
# each run runs them one after the other, so that on a shared machine their
# figures are taken under the same load, and a block of rows is printed for
# each binary.
set -euo pipefail
runs=${1:?usage: run.sh RUNS BENCH_BINARY [BENCH_BINARY...]}
shift
binaries=("$@")
[ ${#binaries[@]} -gt 0 ] || { echo "usage: run.sh RUNS BENCH_BINARY [BENCH_BINARY...]" >&2; exit 2; }

stats() {
    python3 - "$@" <<'PY'
import statistics, sys
v = sorted(float(x) for x in sys.argv[1:])
print("%8.2f / %8.2f / %8.2f" % (v[0], statistics.median(v), v[-1]))
PY
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }
read -r -a link_mbits <<<"${OSTREL_BENCH_LINK_MBITS:-100 1000}"
# The transfer of `bytes` at `mbits` Mbit/s, in ms.
transfer_ms() { awk -v bytes="$1" -v mbits="$2" 'BEGIN { printf "%.4f", bytes * 8 / (mbits * 1000) }'; }

declare -A review=()
for _ in $(seq "$runs"); do
    for b in "${!binaries[@]}"; do
        while read -r figure name small large; do
            case $figure in
                bytes)
                    review[$b-bytes-$name]="$small $large"
                    # The open of this document came just before its sizes.
                    read -r open_small open_large <<<"${review[$b-last-open-$name]}"
                    for mbits in "${link_mbits[@]}"; do
                        allowance=$(awk -v s="$open_small" -v t="$(transfer_ms $((large - small)) "$mbits")" \
                            'BEGIN { printf "%.4f", 2 * s + t }')
                        review[$b-allowance-$mbits-$name]+="$(ratio "$open_large" "$allowance") "
                    done
                    ;;
                *)
                    review[$b-$figure-$name]+="$(ratio "$large" "$small") "
                    review[$b-ms-$figure-$name]+="$large "
                    review[$b-last-$figure-$name]="$small $large"
                    ;;
            esac
        done < <("${binaries[$b]}" 200)
        while read -r _ cycle resident _; do
            case $cycle in
                0) review[$b-rss-before]+="$(awk -v k="$resident" 'BEGIN { printf "%.1f", k / 1024 }') " ;;
                1) first=$resident ;;
                30) review[$b-rss-first]+="$(awk -v k="$first" 'BEGIN { printf "%.1f", k / 1024 }') "
                    review[$b-rss-last]+="$(awk -v k="$resident" 'BEGIN { printf "%.1f", k / 1024 }') "
                    review[$b-rss-ratio]+="$(ratio "$resident" "$first") " ;;
            esac
        done < <("${binaries[$b]}" memory 30)
    done
done

for b in "${!binaries[@]}"; do
    [ ${#binaries[@]} -gt 1 ] && echo "== ${binaries[$b]}"
    for figure in repaint open held switch wheel change; do
        for name in moments comments long; do
            case $figure in
                repaint) what="review repaint p95" ;;
                open) what="review open, time to content" ;;
                held) what="review open, UI thread held" ;;
                switch) what="review section switch p95" ;;
                wheel) what="review wheel notch p95" ;;
                change) what="review reloaded twice while laid out, UI thread held" ;;
            esac
            case $name in
                moments) doc="90,000 moments" ;;
                comments) doc="13,500 comments" ;;
                long) doc="900 long comments" ;;
            esac
            # shellcheck disable=SC2086
            printf "%-72s %s\n" "$what, $doc / small document (x)" "$(stats ${review[$b-$figure-$name]})"
            # shellcheck disable=SC2086
            printf "%-72s %s\n" "  the large document alone (ms)" "$(stats ${review[$b-ms-$figure-$name]})"
            [ "$figure" = open ] || continue
            read -r small large <<<"${review[$b-bytes-$name]}"
            for mbits in "${link_mbits[@]}"; do
                # shellcheck disable=SC2086
                printf "%-72s %s\n" "  / (2 x small + the extra $((large - small)) bytes at $mbits Mbit/s, $(transfer_ms $((large - small)) "$mbits") ms)" \
                    "$(stats ${review[$b-allowance-$mbits-$name]})"
            done
        done
    done
    # shellcheck disable=SC2086
    printf "%-72s %s\n" "review memory: resident after 30 opens and closes / after the first (x)" \
        "$(stats ${review[$b-rss-ratio]})"
    # shellcheck disable=SC2086
    printf "%-72s %s\n" "  resident after the first open and close (MiB)" "$(stats ${review[$b-rss-first]})"
    # shellcheck disable=SC2086
    printf "%-72s %s\n" "  resident after 30 (MiB)" "$(stats ${review[$b-rss-last]})"
    if [ -n "${review[$b-rss-before]:-}" ]; then
        # shellcheck disable=SC2086
        printf "%-72s %s\n" "  resident before any review (MiB)" "$(stats ${review[$b-rss-before]})"
    fi
    for name in moments comments long; do
        read -r small large <<<"${review[$b-bytes-$name]}"
        echo "review document bytes, $name: $large (small document: $small)"
    done
done
