#!/usr/bin/env bash
# Makes the development panel's certificates in DIR once: the test builds
# of the program trust its CA (the panel makes them at its first start).
#
#   scripts/panel-certs.sh DIR
set -euo pipefail
cd "$(dirname "$0")/.."
panel_certs=$1
[ -s "$panel_certs/ca.pem" ] && exit 0
mkdir -p "$panel_certs"
python3 tools/dev-panel/server.py --port 0 --cert-dir "$panel_certs" --ready-file "$panel_certs/ready.json" \
  >/dev/null 2>&1 &
panel_pid=$!
# Making the keys can take long on a busy machine; the limit only ends a
# panel that never gets ready.
for _ in $(seq 3000); do
  [ -s "$panel_certs/ready.json" ] && break
  kill -0 "$panel_pid" 2>/dev/null || break
  sleep 0.1
done
kill "$panel_pid" 2>/dev/null || true
wait "$panel_pid" 2>/dev/null || true
if [ ! -s "$panel_certs/ca.pem" ]; then
  echo "panel-certs.sh: the development panel made no certificates in $panel_certs" >&2
  exit 1
fi
