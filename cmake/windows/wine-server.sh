#!/usr/bin/env bash
# start: makes the private prefix when missing, starts the run's own X
# server and the prefix's persistent wineserver; stop: ends both. Run by
# ctest with the Wine environment of cmake/windows/wine.cmake.
#
# One X server serves the whole Windows run: Wine's desktop process, which
# every program that loads user32 joins, takes the display it finds when it
# starts and serves every later program of the wineserver, so tests with
# displays of their own (or none) would meet one another's desktop. Its
# display number is in $WINEPREFIX/../x-display; cmake/windows/run-test.sh
# gives it to each test.
set -euo pipefail
: "${WINEPREFIX:?}" "${WINELOADER:?}" "${WINESERVER:?}"
state="$(dirname "$WINEPREFIX")"
display_file="$state/x-display"
pid_file="$state/x-server.pid"

stop_x() {
  if [ -f "$pid_file" ]; then
    pid=$(cat "$pid_file")
    # Only our own server: the pid may have been reused since.
    if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "Xvfb" ]; then
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
  fi
  rm -f "$pid_file" "$display_file"
}

case "${1:-}" in
  start)
    "$WINESERVER" -k 2>/dev/null || true
    stop_x
    # -noreset: a server that resets when its last client leaves drops the
    # connections arriving meanwhile.
    exec {number_fd}<> <(:)
    setsid Xvfb -displayfd "$number_fd" -screen 0 1920x1080x24 -nolisten tcp -noreset -dpi 96 \
      >/dev/null 2>&1 </dev/null &
    echo $! >"$pid_file"
    if ! read -r -t 120 display_number <&"$number_fd" || [ -z "$display_number" ]; then
      echo "$0: Xvfb did not start" >&2
      stop_x
      exit 1
    fi
    exec {number_fd}<&-
    echo ":$display_number" >"$display_file"
    export DISPLAY=":$display_number"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      rm -rf "$WINEPREFIX"
      # Without Mono and Gecko (nothing of ours needs them; their installers
      # would ask), and without the menu builder, here and in the prefix's
      # own settings.
      WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" "$WINELOADER" wineboot --init >/dev/null 2>&1 </dev/null
      "$WINELOADER" reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /t REG_SZ /d '' /f >/dev/null 2>&1 </dev/null
      "$WINESERVER" -w
    fi
    # "-p" alone: persist until killed. Its output, and that of the prefix's
    # services (started by the first process, living as long as the
    # server), must not hold the test's output pipes open.
    "$WINESERVER" -p >/dev/null 2>&1 </dev/null || true
    "$WINELOADER" wineboot >/dev/null 2>&1 </dev/null
    ;;
  stop)
    "$WINESERVER" -k || true
    stop_x
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
