#!/usr/bin/env bash
# The verdicts of the work the test command starts beside its Linux build
# (and of the fuzz targets side by side), read through scripts/work-beside.sh
# from a stub piece of work: once a later child of this shell has taken the
# ended piece's process id, which bash's own record of the piece does not
# survive; once errexit or a signal ended it midway; and once its shell was
# killed over the status file of an earlier run.
#
#   work_beside_test.sh [WORK_BESIDE_SCRIPT]
#
# Taking the id means choosing the next process id of this shell's pid
# namespace (/proc/sys/kernel/ns_last_pid, which takes root); where that is
# refused, or other processes keep getting the id first, the test says so
# and exits 77 (skipped) once the other cases have passed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/work-beside.sh
. "${1:-$here/../../scripts/work-beside.sh}"

work=$(mktemp -d "${TMPDIR:-/tmp}/work-beside.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
check() {
  local what=$1 expected=$2 verdict
  verdict=$(beside_verdict "$3") || true
  if [ "$verdict" = "$expected" ]; then
    echo "ok: $what: $verdict"
  else
    echo "FAILED: $what: \"$verdict\", not \"$expected\"" >&2
    failures=$((failures + 1))
  fi
}

# Until the background job PID of this shell has ended and bash has taken
# its status (the limit only ends a stub that never ends).
until_ended() {
  local i
  for ((i = 0; i < 3000; i++)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  echo "the stub piece $1 never ended" >&2
  exit 1
}
until_exists() {
  local i
  for ((i = 0; i < 3000; i++)); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  echo "$1 never appeared" >&2
  exit 1
}

exit_with() { return "$1"; }
stops_at_failed_step() {
  false
  : >"$work/went-on"
}
ends_by_signal() { kill -TERM "$BASHPID"; }
blocks() {
  echo "$BASHPID" >"$work/piece"
  mv "$work/piece" "$work/started"
  until_exists "$work/release"
  : >"$work/released"
}

# Errexit reaches the piece: it stops at its failed step and says so.
run_beside "$work/errexit.status" stops_at_failed_step
pid=$!
wait_beside "$pid"
check "a step failed under errexit" "failed (exit 1)" "$work/errexit.status"
if [ -e "$work/went-on" ]; then
  echo "FAILED: the piece went on past its failed step" >&2
  failures=$((failures + 1))
fi

run_beside "$work/signal.status" ends_by_signal
pid=$!
wait_beside "$pid"
check "ended by SIGTERM" "failed (exit 143)" "$work/signal.status"

# The piece's shell ended by a signal mid-way, over a pass left by an
# earlier run.
printf '0\n' >"$work/killed.status"
# Its output not on this test's: the piece outlives its shell, a little.
run_beside "$work/killed.status" blocks >/dev/null 2>&1
pid=$!
until_exists "$work/started"
read -r piece <"$work/started"
kill -TERM "$pid"
until_ended "$pid"
wait_beside "$pid"
check "its shell killed, an earlier run's pass left" "did not finish" "$work/killed.status"
: >"$work/release"
for ((i = 0; i < 3000; i++)); do
  if [ -e "$work/released" ] || ! kill -0 "$piece" 2>/dev/null; then
    break
  fi
  sleep 0.1
done

# The id of an ended piece taken by a later child of this shell, as the
# test command's many children do in a long run. Another process may fork
# between choosing the id and forking: a few tries, then a new piece.
not_taken=""
take_id() {
  local pid=$1 try taker
  for try in 1 2 3 4 5; do
    if ! echo "$((pid - 1))" 2>/dev/null >/proc/sys/kernel/ns_last_pid; then
      not_taken="choosing the next process id (writing /proc/sys/kernel/ns_last_pid) was refused: it takes root"
      return 1
    fi
    sh -c 'echo "$$"' >"$work/taker"
    read -r taker <"$work/taker"
    [ "$taker" = "$pid" ] && return 0
  done
  not_taken="other processes took the ended piece's process id first, $try times over for each of 10 pieces"
  return 1
}
for expected in "0 passed" "3 failed (exit 3)"; do
  status=${expected%% *}
  taken=false
  for _ in $(seq 10); do
    run_beside "$work/taken.status" exit_with "$status"
    pid=$!
    until_ended "$pid"
    if take_id "$pid"; then
      taken=true
      break
    fi
    [[ $not_taken == choosing* ]] && break
  done
  $taken || break
  not_taken=""
  wait_beside "$pid"
  check "exit $status, its id $pid taken by a later child" "${expected#* }" "$work/taken.status"
done

if [ "$failures" -gt 0 ]; then
  exit 1
fi
if [ -n "$not_taken" ]; then
  echo "skipped the id taken by a later child: $not_taken"
  exit 77
fi
