#!/usr/bin/env bash
# Installs dependencies, builds, then runs kopratu-server on loopback with its
# defaults and a client: the graphical client when a display is present,
# otherwise a headless demo: one whole match of bots, shown as a compact live text view.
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
# The e-mail sign-up's confirmation mail stays in the web shop outbox of this server; this installation draws an
# operator token once so its player can read that outbox (printed below), again readable by the user only.
token_file="$data/operator-token"
if [ ! -s "$token_file" ]; then
  (umask 077; head -c 24 /dev/urandom | base64 | tr -d '/+=\n' > "$token_file")
fi
KOPRATU_OPERATOR_TOKEN="$(cat "$token_file")"
export KOPRATU_OPERATOR_TOKEN
# Another game started by this script (or anything else) holding the ports: stop here rather than play against it.
port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
if port_taken 7380; then
  echo "run-game: port in use: 127.0.0.1:7380 already answers (is another kopratu-server running?)" >&2
  exit 1
fi
# The server hosts a few bot rooms (their lobbies stay open for people: Quick join finds them).
"$server_bin" --data "$data" --bots 4 &
server=$!
# Wait for the server to finish, so a run straight after this one finds its ports free.
trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true' EXIT
# The room service listens on UDP; the HTTP services beside it answer once both are up.
up=""
for _ in $(seq 1 100); do
  if ! kill -0 "$server" 2>/dev/null; then
    echo "run-game: kopratu-server did not start (port in use? see its message above)" >&2
    exit 1
  fi
  if port_taken 7380; then up=yes; break; fi
  sleep 0.1
done
if [ -z "$up" ]; then echo "run-game: kopratu-server did not answer on 127.0.0.1:7380" >&2; exit 1; fi
# The room service's UDP port can be held by another program while the HTTP port was free: the server then
# stops at once, which this second look catches.
sleep 0.3
if ! kill -0 "$server" 2>/dev/null; then
  echo "run-game: kopratu-server stopped (port in use? see its message above)" >&2
  exit 1
fi
echo "run-game: confirmation mails of e-mail accounts (and their links): scripts/read-mail.sh"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && "$client" --has-graphics >/dev/null 2>&1; then
  "$client" "$@"
else
  "$client" --demo --log-level error "$@"
fi
