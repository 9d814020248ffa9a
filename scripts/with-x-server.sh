#!/usr/bin/env bash
# Runs a command under an X server of its own (1920x1080x24 at 96 dpi, no TCP;
# OSTREL_X_SCREEN sets another screen, e.g. 1600x1000x24),
# so that tests which grab keys, move the focus or read the screen can run side
# by side. The server's display number is the first free one, which Xvfb
# writes back once it accepts clients; nothing is guessed. The server ends
# with the command, and with this script however it ends (a test timeout
# kills it outright): both are tied to it by a parent-death signal.
#
#   scripts/with-x-server.sh PROGRAM [ARGS...]
#
# A test program still runs directly against the caller's own $DISPLAY.
set -u

if [ "$#" -eq 0 ]; then
  echo "usage: $0 PROGRAM [ARGS...]" >&2
  exit 2
fi

# An anonymous pipe both ends of which stay here: Xvfb writes its display
# number into it. -noreset: by default the server resets whenever its last
# client leaves and drops the connections that arrive meanwhile; a test's
# tools come and go all the time, and a program starting just then would
# find no display (a desktop session never lets it happen: its window
# manager stays connected).
exec {number_fd}<> <(:)
setpriv --pdeathsig TERM -- Xvfb -displayfd "$number_fd" -screen 0 "${OSTREL_X_SCREEN:-1920x1080x24}" -nolisten tcp -noreset -dpi 96 \
  >/dev/null 2>&1 &
server_pid=$!

stop_server() {
  # SIGTERM lets Xvfb remove its lock file and socket.
  kill -TERM "$server_pid" 2>/dev/null
  wait "$server_pid" 2>/dev/null
}

# The limit only ends a run whose server never came up.
if ! read -r -t 120 display_number <&"$number_fd" || [ -z "$display_number" ]; then
  echo "$0: Xvfb did not start" >&2
  stop_server
  exit 1
fi
exec {number_fd}<&-
export DISPLAY=":$display_number"

setpriv --pdeathsig KILL -- "$@" &
command_pid=$!
forward() { kill "-$1" "$command_pid" 2>/dev/null; }
trap 'forward TERM' TERM
trap 'forward INT' INT
trap 'forward HUP' HUP
status=0
while :; do
  wait "$command_pid"
  status=$?
  # A trapped signal interrupts wait with a status above 128 while the
  # command still runs.
  kill -0 "$command_pid" 2>/dev/null || break
done
stop_server
exit "$status"
