#!/usr/bin/env bash
# Runs a Windows test program under Wine with its output in a file, printed
# once the program has ended. Wine hands every process it starts the Unix
# standard error of its starter, so a process that outlives the test (the
# console host of a child started without a window, the desktop process the
# first windowed program starts, a helper a test leaves running) would hold
# ctest's output pipe open, and ctest would wait for it until the time limit
# although the test itself has ended.
set -uo pipefail
# The run's own X server (cmake/windows/wine-server.sh).
display_file="$(dirname "${WINEPREFIX:?}")/x-display"
[ -f "$display_file" ] && DISPLAY=$(cat "$display_file") && export DISPLAY
log=$(mktemp "${TMPDIR:-/tmp}/ostrel-wine-test.XXXXXX")
child=
finish() {
  [ -n "$child" ] && kill "$child" 2>/dev/null
  cat "$log"
  rm -f "$log"
}
trap 'finish; exit 143' TERM INT
"$@" >"$log" 2>&1 </dev/null &
child=$!
status=0
wait "$child" || status=$?
child=
finish
exit "$status"
