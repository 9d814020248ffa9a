#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (a small clang build of only the
# modules they read with) and runs each of them.
#
#   scripts/fuzz.sh                 every target for 3 s: the test command's step
#   scripts/fuzz.sh 300             every target for 300 s
#   scripts/fuzz.sh 300 json drafts those targets only
#
# New inputs go to build/fuzz/corpus/<target>, which later runs start from;
# the committed seeds stay as they are. A finding stops the script with the
# crash input under build/fuzz/artifacts/: add it to fuzz/<target>/corpus/
# once the fault is mended. Prints the executions of each target.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds="${1:-3}"
shift || true

build="${OSTREL_FUZZ_BUILD_DIR:-$root/build/fuzz}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# -O1 and each module compiled in batches: the build takes about half the
# CPU of -O2 file by file, and the targets run no slower.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DOSTREL_FUZZ=ON -DOSTREL_SANITIZE=OFF -DOSTREL_BUILD_TESTS=OFF -DOSTREL_UNITY_BUILD=ON \
  "-DOSTREL_ONLY=platform;core;settings;paint;api;update_state;media;evidence;workflow;evidence_upload;installer;review_tools" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/*/; do
    name=$(basename "$dir")
    [ -f "fuzz/$name/fuzz.cpp" ] && targets+=("$name")
  done
fi
# Every core, at low priority: beside the tests the build takes the cores
# they leave idle (waiting on children, X servers, the panel), and once they
# end it has them all.
jobs="${OSTREL_FUZZ_JOBS:-$(nproc)}"
nice -n 10 cmake --build "$build" --parallel "$jobs" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$build/artifacts"
# The targets run side by side (each on one core, at low priority), at
# most OSTREL_FUZZ_PARALLEL at once; their results are read in order, from
# the status file each hands back.
. scripts/work-beside.sh
parallel="${OSTREL_FUZZ_PARALLEL:-$(nproc)}"
run_target() {
  local name=$1
  local corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  local dict=()
  [ -f "fuzz/$name/$name.dict" ] && dict=("-dict=fuzz/$name/$name.dict")
  # -timeout flags an input that hangs; at low priority on a busy machine an
  # ordinary input can take seconds of wall time.
  nice -n 10 "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=120 -rss_limit_mb=2048 \
    -print_final_stats=1 "${dict[@]}" -artifact_prefix="$build/artifacts/$name-" \
    "$corpus" "fuzz/$name/corpus" >"$build/$name.log" 2>&1
}
pids=()
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run_beside "$build/$name.status" run_target "$name"
  pids+=($!)
done
summary=()
for i in "${!targets[@]}"; do
  name=${targets[$i]}
  log="$build/$name.log"
  wait_beside "${pids[$i]}"
  if ! verdict=$(beside_verdict "$build/$name.status"); then
    tail -n 40 "$log"
    if [ "$verdict" = "did not finish" ]; then
      echo "fuzz: $name did not finish" >&2
    else
      echo "fuzz: $name found a fault; the input is in $build/artifacts/" >&2
    fi
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  summary+=("$(printf '%-18s %12s executions in %s s' "$name" "${runs:-?}" "$seconds")")
done
printf '%s\n' "${summary[@]}"
