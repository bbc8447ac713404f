#!/usr/bin/env bash
# Installs dependencies, builds, then runs kopratu-server on loopback with its
# defaults and a client: the graphical client when a display is present,
# otherwise a headless demo of two clients that prints what happens.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
KOP_TARGETS="kopratu kopratu-server" scripts/build.sh release
client=build/release/src/app/kopratu
server_bin=build/release/server/kopratu-server
data="${KOPRATU_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/kopratu-server}"
mkdir -p "$data"
# The cloud password of social accounts comes from the deployment, never from the client's files: this
# installation draws one once and keeps it beside the server's data, readable by the user only.
secret="$data/social-account-password"
if [ ! -s "$secret" ]; then
  (umask 077; head -c 24 /dev/urandom | base64 | tr -d '/+=\n' > "$secret")
fi
KOPRATU_SOCIALACCOUNTPASSWORD="$(cat "$secret")"
export KOPRATU_SOCIALACCOUNTPASSWORD
"$server_bin" --data "$data" &
server=$!
# Wait for the server to finish, so a run straight after this one finds its ports free.
trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true' EXIT
# The room service listens on UDP; the HTTP services beside it answer once both are up.
for _ in $(seq 1 100); do
  if (exec 3<>/dev/tcp/127.0.0.1/7380) 2>/dev/null; then break; fi
  if ! kill -0 "$server" 2>/dev/null; then echo "kopratu-server did not start" >&2; exit 1; fi
  sleep 0.1
done
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && "$client" --has-graphics >/dev/null 2>&1; then
  "$client" "$@"
else
  "$client" --demo "$@"
fi
