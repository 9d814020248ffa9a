#!/usr/bin/env bash
# start: makes the private prefix when missing and starts its persistent
# server; stop: ends that server. Run by ctest with the Wine environment of
# cmake/windows/wine.cmake.
set -euo pipefail
: "${WINEPREFIX:?}" "${WINELOADER:?}" "${WINESERVER:?}"
case "${1:-}" in
  start)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      rm -rf "$WINEPREFIX"
      # Without Mono and Gecko (nothing of ours needs them; their installers
      # would ask), and without the menu builder, here and in the prefix's
      # own settings.
      WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" "$WINELOADER" wineboot --init
      "$WINELOADER" reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /t REG_SZ /d '' /f >/dev/null
      "$WINESERVER" -w
    fi
    # "-p" alone: persist until killed (it fails when a server for the
    # prefix already runs, which serves as well). Its output, and that of
    # the prefix's services (started by the first process, living as long
    # as the server), must not hold the test's output pipes open.
    "$WINESERVER" -p >/dev/null 2>&1 </dev/null || true
    "$WINELOADER" wineboot >/dev/null 2>&1 </dev/null
    ;;
  stop)
    "$WINESERVER" -k || true
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
