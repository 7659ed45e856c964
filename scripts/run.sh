#!/usr/bin/env bash
# Command 1: install what is missing, build, start the local chat service with
# demo data and open the desktop app, signed out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$build"

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT INT TERM

# Start a background server and wait for its "listening on" line.
start_server() {
  local name=$1; shift
  local log="$build/$name.log"
  "$@" >"$log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 300); do
    if grep -q '^listening on ' "$log"; then echo "[run] $name: $(grep -m1 '^listening on ' "$log")"; return 0; fi
    if ! kill -0 "${pids[-1]}" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "[run] $name did not start; its log:" >&2
  cat "$log" >&2
  return 1
}

if [ -x "$build/service/vesmoro-service" ]; then
  start_server vesmoro-service "$build/service/vesmoro-service" --demo-data
fi
# Voice needs the media server; without it the app still runs, with voice unavailable.
if [ -x "$build/media/vesmoro-media" ]; then
  start_server vesmoro-media "$build/media/vesmoro-media" || echo "[run] voice is unavailable: vesmoro-media did not start" >&2
fi

"$build/host/vesmoro" "$@"
