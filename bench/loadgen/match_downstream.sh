#!/usr/bin/env bash
# Downstream of one player's client in a real full match: kopratu-match-load plays one match of bot-driven
# game clients on a local kopratu-server (its own, on free ports), and the server's /metrics is read once the
# match has run two seconds and again at its end (at most SECONDS later); what the server sent in between, over
# the clients and the time, is the figure per client.
#   bench/loadgen/match_downstream.sh [build dir] [players=10] [seconds=30]
# Environment: KOPRATU_STREAM_BATCH_MS and the server's other settings pass through.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/release}"
players="${2:-10}"
seconds="${3:-30}"
port=$((21000 + RANDOM % 8000))
http=$((port + 1))
data="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$data"' EXIT

"$build/server/kopratu-server" --port "$port" --http-port "$http" --voice-port 0 --data "$data" >"$data/server.log" 2>&1 &
for _ in $(seq 100); do grep -q ready "$data/server.log" && break; sleep 0.1; done
mkfifo "$data/out"
"$build/bench/loadgen/kopratu-match-load" --server "127.0.0.1:$port" --players "$players" \
  --seconds $((seconds + 20)) >"$data/out" 2>"$data/match.log" &
exec 3<"$data/out"
while read -r line <&3; do
  [ "$line" = playing ] && break
  case "$line" in failed*) echo "$line" >&2; exit 1 ;; esac
done
metric() {  # family direction
  curl -s "http://127.0.0.1:$http/metrics" | awk -v f="$1" -v d="direction=\"$2\"" \
    '$1 ~ "^"f"\\{" && index($1, d) { print $2 }'
}
read_all() { echo "$(date +%s.%N) $(metric kopratu_datagrams_total out) $(metric kopratu_wire_bytes_total out) $(metric kopratu_message_bytes_total out)"; }
sleep 2
read -r t0 d0 w0 b0 <<<"$(read_all)"
# Until the match ends or SECONDS have passed.
while read -r -t "$seconds" line <&3; do [ "$line" = done ] && break; done || true
read -r t1 d1 w1 b1 <<<"$(read_all)"
echo "the match as the host saw it:" >&2
grep -v '\] \[' "$data/match.log" >&2 || true
awk -v n="$players" -v t0="$t0" -v t1="$t1" -v d="$((d1 - d0))" -v w="$((w1 - w0))" -v b="$((b1 - b0))" 'BEGIN { s = t1 - t0
  printf "per client over %.1f s of a %d-player match: %.1f datagrams/s, %.2f KB/s messages, %.2f KB/s ENet payload, %.2f KB/s with IP and UDP headers\n",
    s, n, d / n / s, b / n / s / 1000, w / n / s / 1000, (w + 28 * d) / n / s / 1000 }'
