#!/usr/bin/env bash
# Installs dependencies, builds, then runs kopratu-server on loopback with its
# defaults and a client: the graphical client when a display is present,
# otherwise a headless demo of two clients that prints what happens.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
bin=build/release
data="${KOPRATU_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/kopratu-server}"
mkdir -p "$data"
"$bin/kopratu-server" --data "$data" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
sleep 0.5
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && "$bin/kopratu" --has-graphics >/dev/null 2>&1; then
  "$bin/kopratu" "$@"
else
  "$bin/kopratu" --demo "$@"
fi
