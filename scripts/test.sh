#!/usr/bin/env bash
# Installs what is missing, builds the test build (with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test, those that need a display
# each under an X server of its own; the Windows build and its tests, the
# tests that start threads under ThreadSanitizer, the fuzz targets, the
# format check and the .clang-tidy checks run beside them and fail the run
# on a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh

build="${OSTREL_TEST_BUILD_DIR:-$root/build/test}"

# The test builds of the program talk to a development panel on loopback
# (port 18443; "localhost" for the Windows build, whose certificate name
# check under Wine refuses an IP address) whose CA they trust. The panel's
# certificates, the sign-in's browser, the ccache launcher and the tests'
# environment are the set-up shared with scripts/tsan.sh.
panel_certs="$build/panel-certs"
. scripts/test-setup.sh
set_up_tests "$panel_certs"
# Each piece of work beside the Linux build and tests hands back its exit
# status in a file beside its log, from which its verdict is read at the end.
. scripts/work-beside.sh

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# The work beside the Linux build and tests (fuzzing, the format and tidy
# checks, the Windows build) runs at low priority so that it takes only the
# cores they leave idle. Once the Linux tests have ended nothing is left to
# yield to, and on a busy machine low priority would leave that work waiting
# behind every other program for as long again: from then on it runs at
# normal priority. `beside N COMMAND` runs COMMAND at niceness N until then.
linux_done="$build/linux-tests-ended"
rm -f "$linux_done"
beside() {
  local niceness=$1
  shift
  if [ -e "$linux_done" ]; then "$@"; else nice -n "$niceness" "$@"; fi
}
# Every thread (niceness is per thread) of the given processes and of all
# their descendants back to normal priority, twice over for the children
# started meanwhile, with one renice for all of them each time (a process
# per thread would fork thousands). Lowering a niceness takes the right to
# (root, or RLIMIT_NICE); without it the work stays at low priority.
normal_priority() {
  local pid task threads
  for _ in 1 2; do
    threads=()
    for pid in $(ps -e -o pid=,ppid= | awk -v roots="$*" '
        BEGIN { n = split(roots, r, " "); for (i = 1; i <= n; i++) keep[r[i]] = 1 }
        { parent[$1] = $2 }
        END {
          for (grown = 1; grown;) {
            grown = 0
            for (p in parent) if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; grown = 1 }
          }
          for (p in keep) print p
        }'); do
      for task in /proc/"$pid"/task/*; do
        [ -e "$task" ] && threads+=("${task##*/}")
      done
    done
    # renice goes on past a thread that has ended meanwhile.
    [ ${#threads[@]} -eq 0 ] || renice -n 0 -p "${threads[@]}" >/dev/null 2>&1 || true
  done
}

# Every fuzz target for a few seconds, in a small clang build of its own,
# beside the Linux build and tests: many tests wait on child processes or X
# servers and leave cores idle, which the fuzz build (at low priority, in
# scripts/fuzz.sh) takes.
fuzz_log="$build/fuzz.log"
fuzz_status_file="$build/fuzz.status"
run_beside "$fuzz_status_file" scripts/fuzz.sh 3 >"$fuzz_log" 2>&1
fuzz_pid=$!

# The format check and the .clang-tidy checks beside them too, at the
# lowest priority while the Linux tests run.
checks_log="$build/checks.log"
checks_times="$build/checks-times"
checks_status_file="$build/checks.status"
: >"$checks_times"
checks() {
  local status=0
  beside 19 /usr/bin/time -a -o "$checks_times" -f "format check: %e s wall, %U s user CPU" \
    scripts/format-check.sh || status=1
  beside 19 /usr/bin/time -a -o "$checks_times" -f "tidy: %e s wall, %U s user CPU" \
    scripts/tidy.sh "${OSTREL_TIDY_BUILD_DIR:-$root/build/tidy}" || status=1
  return "$status"
}
run_beside "$checks_status_file" checks >"$checks_log" 2>&1
checks_pid=$!

# The Windows build (cross-built with mingw-w64, tests under Wine) in its
# own build folder, started at once: the cross-build (at low priority) takes
# the cores the Linux build and then the Linux tests leave idle (those mostly
# wait on X servers, FFmpeg and real-time capture), so that its tests run
# beside the Linux ones and not after them. Of the work beside, it comes
# first (niceness 5): its tests, mostly waits on Wine, can only start once it
# is built, while the rest is computing that can go on meanwhile. Its times
# are reported at the end.
win_build="${OSTREL_TEST_WIN_BUILD_DIR:-$root/build/test-win}"
win_times="$win_build/cpu-times"
win_log="$win_build/ctest.log"
win_status_file="$win_build/status"
mkdir -p "$win_build"
: >"$win_times"
# Under errexit (the test command's own): a failed step ends it.
windows_build_and_tests() {
  cmake -S . -B "$win_build" -G Ninja "${launcher[@]}" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g0 -DCMAKE_C_FLAGS_DEBUG=-g0 -DOSTREL_WERROR=ON -DOSTREL_BUILD_TESTS=ON -DOSTREL_TEST_HOOKS=ON \
    -DOSTREL_UNITY_BUILD=ON -DOSTREL_PANEL_ORIGIN=https://localhost:18443 "-DOSTREL_PANEL_EXTRA_CA=$panel_certs/ca.pem" \
    "-DOSTREL_E2E_PANEL_DIR=$panel_certs" >/dev/null
  # The Wine prefix the tests run in is made beside the build (the tests'
  # first step, which starts the run's wineserver, then finds it made); a
  # failure here shows again in that step.
  beside 5 ctest --test-dir "$win_build" -R '^wine_(start|stop)$' >"$win_build/prefix.log" 2>&1 &
  prefix_pid=$!
  # The build's progress only when it fails: on success it would push the
  # tests' own output out of sight.
  if ! beside 5 /usr/bin/time -a -o "$win_times" -f "Windows build: %e s wall, %U s user + %S s system CPU" \
    cmake --build "$win_build" --parallel "$(nproc)" >"$win_build/build.log" 2>&1; then
    cat "$win_build/build.log"
    wait "$prefix_pid" || true
    exit 1
  fi
  wait "$prefix_pid" || true
  # Few programs, each a Wine process served by the run's one wineserver.
  cd "$win_build"
  /usr/bin/time -a -o "$win_times" -f "Windows tests: %e s wall, %U s user + %S s system CPU" \
    ctest --output-on-failure --parallel 4 "$@"
}
run_beside "$win_status_file" windows_build_and_tests "$@" >"$win_log" 2>&1
win_pid=$!

# The tests that start threads of ours, under ThreadSanitizer (which cannot
# share a build with AddressSanitizer): scripts/tsan.sh builds the test
# programs it names in a build of its own (build/tsan) and runs them,
# started at once at a priority below the Windows build's, so that its build
# and tests take the cores the Linux ones and the Windows build leave idle.
# A report fails the run; its times are reported at the end.
tsan_log="$build/tsan.log"
tsan_status_file="$build/tsan.status"
run_beside "$tsan_status_file" beside 15 env OSTREL_TSAN_PANEL_CERTS="$panel_certs" scripts/tsan.sh >"$tsan_log" 2>&1
tsan_pid=$!

# The Linux build in front, the work started above beside it at lower
# priority. A failed build skips the Linux tests; the rest still reports.
# -g1 (line tables and function names) is all a sanitizer's report needs, and
# compiles about 8 % quicker than -g; debugging a test in gdb wants a build
# of its own with -g. The benchmarks are compiled too (scripts/bench.sh runs
# them from a release build of its own), warnings as errors like the rest,
# so that a change that breaks one fails here and not at the next
# measurement; they reuse this build's modules and are never run.
cmake -S . -B "$build" -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DOSTREL_SANITIZE=ON -DOSTREL_WERROR=ON -DOSTREL_BUILD_TESTS=ON -DOSTREL_TEST_HOOKS=ON \
  -DOSTREL_SHARED_MODULES=ON -DOSTREL_UNITY_BUILD=ON -DOSTREL_BUILD_BENCH=ON \
  -DOSTREL_PANEL_ORIGIN=https://127.0.0.1:18443 "-DOSTREL_PANEL_EXTRA_CA=$panel_certs/ca.pem" \
  "-DOSTREL_E2E_PANEL_DIR=$panel_certs" >/dev/null
linux_times="$build/cpu-times"
tests_status=0
/usr/bin/time -o "$linux_times" -f "Linux build: %e s wall, %U s user + %S s system CPU" \
  cmake --build "$build" --parallel "$(nproc)" || tests_status=$?

if [ "$tests_status" -eq 0 ]; then
  cd "$build"
  ctest --output-on-failure --parallel "$(nproc)" "$@" || tests_status=$?
  cd "$root"
fi
touch "$linux_done"
normal_priority "$win_pid" "$fuzz_pid" "$checks_pid" "$tsan_pid"
# The pieces' verdicts, each after its log; the failed ones again at the
# end, where a reader looks first.
failed=()
[ "$tests_status" -eq 0 ] || failed+=("Linux build or tests: failed (exit $tests_status)")
verdict_of() {
  local name=$1 verdict
  verdict=$(beside_verdict "$2") && return
  echo "$name: $verdict" >&2
  failed+=("$name: $verdict")
}
wait_beside "$win_pid"
cat "$linux_times"
echo "--- Windows build and tests (under Wine)"
cat "$win_log"
cat "$win_times"
verdict_of "Windows build or tests" "$win_status_file"
wait_beside "$fuzz_pid"
cat "$fuzz_log"
verdict_of fuzz "$fuzz_status_file"
wait_beside "$tsan_pid"
echo "--- ThreadSanitizer build and tests"
cat "$tsan_log"
verdict_of ThreadSanitizer "$tsan_status_file"
wait_beside "$checks_pid"
echo "--- format and tidy checks"
cat "$checks_log"
cat "$checks_times"
verdict_of "format or tidy" "$checks_status_file"
if [ ${#failed[@]} -gt 0 ]; then
  echo "--- failed" >&2
  printf '%s\n' "${failed[@]}" >&2
  exit 1
fi
