#!/usr/bin/env bash
# Installs what is missing, starts the local development panel (unless a
# panel origin is given at build time), builds the program against it and
# runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh

build="$root/build/run"
panel_dir="$root/build/dev-panel"
cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_BUILD_TESTS=OFF)
panel_pid=""
cleanup() { [ -n "$panel_pid" ] && kill "$panel_pid" 2>/dev/null || true; }
trap cleanup EXIT

if [ -z "${OSTREL_PANEL_ORIGIN:-}" ] && [ -f tools/dev-panel/server.py ]; then
  mkdir -p "$panel_dir"
  rm -f "$panel_dir/ready.json"
  python3 tools/dev-panel/server.py --host 127.0.0.1 --port 8443 --cert-dir "$panel_dir" \
    --ready-file "$panel_dir/ready.json" &
  panel_pid=$!
  for _ in $(seq 100); do [ -s "$panel_dir/ready.json" ] && break; sleep 0.1; done
  [ -s "$panel_dir/ready.json" ] || { echo "The development panel did not start."; exit 1; }
  ca=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["caFile"])' "$panel_dir/ready.json")
  cmake_args+=(-DOSTREL_PANEL_ORIGIN=https://127.0.0.1:8443 "-DOSTREL_PANEL_EXTRA_CA=$ca")
  echo "Development panel: https://127.0.0.1:8443 (approval pages open in your browser)"
elif [ -n "${OSTREL_PANEL_ORIGIN:-}" ]; then
  cmake_args+=("-DOSTREL_PANEL_ORIGIN=$OSTREL_PANEL_ORIGIN")
fi

cmake -S . -B "$build" -G Ninja "${cmake_args[@]}" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
"$build/src/ostrel-companion" "$@"
