#!/usr/bin/env bash
# The tests that start threads of ours, under ThreadSanitizer: a build of its
# own (build/tsan: -fsanitize=thread, never with AddressSanitizer, which
# cannot share a process with it) of only the test programs below and what
# they link, and a run of them. Any report fails the run, also one from a
# program a test starts (the program itself, the setup window), whose output
# and exit status the test may not look at: every process writes its
# reports into build/tsan/reports, which the script prints. The system's
# libraries are not built for it; tests/tsan.supp says which of their
# reports are let pass, and why. Prints the build's and the tests' times.
#
#   scripts/tsan.sh [CTEST ARGS...]
#
# The test command runs it beside the Linux build and tests (at low
# priority, on the cores they leave idle). The panel certificates are
# OSTREL_TSAN_PANEL_CERTS (the test command hands it its own), else made
# once in build/tsan/panel-certs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="${OSTREL_TSAN_BUILD_DIR:-$root/build/tsan}"

# The test programs that run threads of ours, each on the thread kinds named:
# the program itself started by a test (the fonts loading, the first frame
# drawn ahead, the shortcut listener, the clip scan, workers and the event
# loop; in the review its media relay, preview and frame decoders and layout
# threads; an evidence upload; the studio's players and the replay buffer;
# its end, with jobs told to end while they wait and the watch on the end),
# the shell's workers and loop in one process, the panel client's calls from
# several threads, its transfers stopped from another and its upload hashers, FFmpeg children and detached ones,
# the comparison players, the relay's connections, the review's layout
# threads, the capture loop and the frame writer, the replay buffer and its
# saves, the studio's playback, the shortcut listener, the setup
# window's install thread, and the workers every thread of ours runs on
# (platform::Workers) under thousands of jobs.
tests=(
  app_event_loop_test app_program_test app_report_request_e2e_test
  app_review_e2e_test app_evidence_e2e_test app_studio_e2e_test app_closing_e2e_test app_unit_test
  api_json_calls_test api_transport_test api_evidence_media_test api_report_upload_test
  media_process_test media_comparison_playback_test
  review_tools_media_relay_test review_tools_relay_ffmpeg_test review_tools_decode_bounds_test review_tools_ui_screen_test
  capture_loop_test frame_writer_test recording_job_test
  replay_buffer_test replay_save_test recording_tools_studio_test
  settings_test installer_setup_program_test platform_threads_test
)

# The set-up shared with the test command (which has made the certificates
# and installed the browser before it starts this script): the panel's
# certificates, the browser, the ccache launcher and the tests' environment.
certs="${OSTREL_TSAN_PANEL_CERTS:-$build/panel-certs}"
. scripts/test-setup.sh
set_up_tests "$certs"
# -O1: ThreadSanitizer checks every memory access that reaches memory, and at
# -O0 every local variable does. At -O1 GCC looks further into what may be
# used uninitialised; the build stays warning-free all the same.
cmake -S . -B "$build" -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1" "-DCMAKE_C_FLAGS_DEBUG=-g1 -O1" -DOSTREL_SANITIZE_THREAD=ON -DOSTREL_WERROR=ON \
  -DOSTREL_BUILD_TESTS=ON -DOSTREL_TEST_HOOKS=ON -DOSTREL_SHARED_MODULES=ON -DOSTREL_UNITY_BUILD=ON \
  -DOSTREL_PANEL_ORIGIN=https://127.0.0.1:18443 "-DOSTREL_PANEL_EXTRA_CA=$certs/ca.pem" \
  "-DOSTREL_E2E_PANEL_DIR=$certs" >/dev/null

times="$build/times"
: >"$times"
if ! /usr/bin/time -a -o "$times" -f "ThreadSanitizer build: %e s wall, %U s user + %S s system CPU" \
  cmake --build "$build" --parallel "${OSTREL_TSAN_JOBS:-$(nproc)}" --target "${tests[@]}" >"$build/build.log" 2>&1; then
  cat "$build/build.log"
  exit 1
fi

reports="$build/reports"
rm -rf "$reports"
mkdir -p "$reports"
# halt_on_error=0: a test goes on after a report and ends with exit code 66,
# so one run shows every finding. The reports go to files (log_path), one per
# process, so that a program started by a test reports too.
export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp:log_path=$reports/tsan:halt_on_error=0:exitcode=66:second_deadlock_stack=1:history_size=4"

# ThreadSanitizer maps its shadow memory at fixed addresses and stops
# ("FATAL: ThreadSanitizer: unexpected memory mapping") when the kernel
# places the program elsewhere, as a kernel with more address randomisation
# (vm.mmap_rnd_bits above 28) can. A program run without randomisation
# (setarch -R, inherited by every child) then works; where not even that is
# allowed, the run says so and fails.
probe="$build/tests/app/app_event_loop_test"
run=()
if ! "$probe" --gtest_list_tests >"$build/probe.log" 2>&1; then
  if grep -q 'unexpected memory mapping' "$build/probe.log" &&
    setarch "$(uname -m)" -R "$probe" --gtest_list_tests >"$build/probe.log" 2>&1; then
    run=(setarch "$(uname -m)" -R)
  else
    cat "$build/probe.log"
    echo "tsan.sh: ThreadSanitizer programs cannot run here (see above); vm.mmap_rnd_bits=28 lets them" >&2
    exit 1
  fi
fi
rm -f "$reports"/tsan.*

pattern=$(printf '%s|' "${tests[@]}")
status=0
(cd "$build" && /usr/bin/time -a -o "$times" -f "ThreadSanitizer tests: %e s wall, %U s user + %S s system CPU" \
  "${run[@]}" ctest --output-on-failure --parallel "${OSTREL_TSAN_PARALLEL:-$(nproc)}" \
  -R "^(${pattern%|})(/[0-9]+)?\$" "$@") || status=$?
cat "$times"

shopt -s nullglob
found=("$reports"/tsan.*)
if [ ${#found[@]} -gt 0 ]; then
  cat "${found[@]}"
  echo "tsan.sh: ThreadSanitizer reported in ${#found[@]} process(es); the reports are in $reports" >&2
  status=1
fi
exit "$status"
