#!/usr/bin/env bash
# Runs a command (a Windows test under Wine) beside a development panel of
# its own on a free loopback port, and ends the panel after it. A Windows
# process cannot start and own a Linux one, so the panel is started here;
# the test finds it through OSTREL_DEV_PANEL_READY (its ready file, as a
# Wine path). The panel makes a CA of its own for the run, unless
# OSTREL_DEV_PANEL_CERT_DIR names the certificate folder of the panel the
# program under test was built to trust.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
dir=$(mktemp -d "${TMPDIR:-/tmp}/ostrel-panel.XXXXXX")
panel_pid=
cleanup() {
  if [ -n "$panel_pid" ]; then
    kill "$panel_pid" 2>/dev/null || true
    wait "$panel_pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
python3 "$source_dir/tools/dev-panel/server.py" --host localhost --port 0 --cert-dir "${OSTREL_DEV_PANEL_CERT_DIR:-$dir/certs}" \
  --ready-file "$dir/ready.json" >/dev/null 2>"$dir/panel.log" </dev/null &
panel_pid=$!
# Making the keys can take long on a busy machine; the limit only ends a
# panel that never gets ready.
for _ in $(seq 3000); do
  [ -s "$dir/ready.json" ] && break
  kill -0 "$panel_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$dir/ready.json" ]; then
  echo "with-dev-panel.sh: the development panel did not start" >&2
  cat "$dir/panel.log" >&2
  exit 1
fi
export OSTREL_DEV_PANEL_READY="Z:$dir/ready.json"
status=0
"$@" || status=$?
exit "$status"
