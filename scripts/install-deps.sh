#!/usr/bin/env bash
# Installs what the build, the app and the tests need and is not there yet:
# Debian packages from scripts/deps-apt.txt and the npm packages of the client
# and of the tests (from their lock files). Safe to run again: it only acts on
# what is missing or out of date.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

mapfile -t wanted < <(grep -v '^\s*#' "$root/scripts/deps-apt.txt" | sed '/^\s*$/d')
# Node.js 20 or newer is needed by the client build; take Debian's only if none is there.
if ! command -v node >/dev/null 2>&1; then wanted+=(nodejs npm); fi

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "[deps] installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -q
  as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 20 ]; then
  echo "[deps] Node.js 20 or newer is required (found $(node --version))" >&2
  exit 1
fi

# npm ci only when the lock file changed since the last install.
for dir in client tests; do
  stamp="$root/$dir/node_modules/.vesmoro-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$root/$dir/package-lock.json" "$stamp"; then
    echo "[deps] npm ci in $dir/"
    (cd "$root/$dir" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$root/$dir/package-lock.json" "$stamp"
  fi
done
