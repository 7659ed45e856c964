#!/usr/bin/env bash
# Command 1: install what is missing, build, start the local chat service with
# demo data and open the desktop app, signed out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

# VESMORO_PREBUILT_DIR runs an existing build from that folder and installs
# and builds nothing (tests of this script use it).
if [ -n "${VESMORO_PREBUILT_DIR:-}" ]; then
  build=$VESMORO_PREBUILT_DIR
else
  "$root/scripts/install-deps.sh"
  "$root/scripts/build.sh" "$build"
fi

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

# The web engine's sandbox cannot start for root (fresh VMs and containers run
# as root); this script turns it off for that case alone, the program never does.
if [ "$(id -u)" -eq 0 ]; then
  echo "[run] The web engine's sandbox is off because you are running as root."
  QTWEBENGINE_DISABLE_SANDBOX=1 "$build/host/vesmoro" "$@"
else
  "$build/host/vesmoro" "$@"
fi
