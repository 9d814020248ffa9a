# shellcheck shell=bash
# Work a script starts in the background and whose verdict it reads later:
# the test command's pieces beside the Linux build (scripts/test.sh) and the
# fuzz targets side by side (scripts/fuzz.sh). Sourced by both:
#
#   . scripts/work-beside.sh
#   run_beside "$build/status" COMMAND [ARGS...] >"$build/log" 2>&1
#   pid=$!
#   ...
#   wait_beside "$pid"
#   verdict=$(beside_verdict "$build/status") || echo "PIECE: $verdict" >&2
#
# Each piece hands back its exit status in a file as its last act. `wait PID`
# cannot be asked instead: bash keeps an ended job's status only until a
# later child of the same shell is given the same process id, and a long run
# forks enough for ids to come round again; `wait` then answers 127 ("not a
# child of this shell") for a piece that passed.

# Runs COMMAND (a program or a function) in the background, with the
# caller's errexit; `$!` is its id. The status file is removed first, so
# that one from an earlier run is never read as this run's, and is written
# by the background shell once COMMAND has ended however it ended (a failed
# step under errexit, `exit`, a signal). A piece that never gets there (its
# shell killed) leaves none.
run_beside() {
  local status_file=$1
  shift
  rm -f "$status_file"
  (
    errexit=+e
    [[ $- == *e* ]] && errexit=-e
    set +e
    # Not an EXIT trap: a shell killed by a signal runs it with the status
    # of its last command, which would hand back a pass.
    (
      set "$errexit"
      "$@"
    )
    printf '%s\n' "$?" >"$status_file"
  ) &
}

# Waits for the work started with id PID to end. It learns nothing from
# wait's answer, which may be for another process (see above).
wait_beside() {
  wait "$1" 2>/dev/null || true
}

# Prints what the ended work handed back in STATUS_FILE: "passed", "failed
# (exit N)", or "did not finish" when it handed back nothing; exits 0 only
# for "passed".
beside_verdict() {
  local status
  if ! read -r status 2>/dev/null <"$1" || ! [[ $status =~ ^[0-9]+$ ]]; then
    echo "did not finish"
    return 1
  fi
  if [ "$status" -ne 0 ]; then
    echo "failed (exit $status)"
    return 1
  fi
  echo "passed"
}
