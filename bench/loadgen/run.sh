#!/usr/bin/env bash
# Runs kopratu-loadgen against a local kopratu-server and against the bare ENet relay, one after the other at
# each player count (10-player rooms, 20 states/s, independent phases), and prints the load average per row.
#   bench/loadgen/run.sh [build dir] [server cores] [load generator cores] [players...]
# Server cores is a list (2,3,5,6 or 2-5): the relay and a one-worker server get its first core, a server of
# W workers its first W. Environment: KOP_LOADGEN_WORKERS (worker counts, default "1"), KOP_LOADGEN_REPEAT
# (runs of each row, default 2), KOP_LOADGEN_SECONDS, KOP_LOADGEN_THREADS, KOP_LOADGEN_BATCH_MS (the server's
# stream tick; unset: its default), KOP_LOADGEN_NO_RAW=1 (leave the relay out).
# Example: KOP_LOADGEN_WORKERS="1 2 4" bench/loadgen/run.sh build/release 2-5 6-13 1000 2000
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/release}"
server_cores="${2:-2}"
load_cores="${3:-4-11}"
shift 3 2>/dev/null || shift $#
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(100 1000 2000 4000)
seconds="${KOP_LOADGEN_SECONDS:-10}"
threads="${KOP_LOADGEN_THREADS:-8}"
repeat="${KOP_LOADGEN_REPEAT:-2}"
read -r -a worker_counts <<<"${KOP_LOADGEN_WORKERS:-1}"
port=17350
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT

# The server cores as one number per line.
mapfile -t cores < <(echo "$server_cores" | tr ',' '\n' | while IFS=- read -r a b; do seq "$a" "${b:-$a}"; done)
first_cores() { local IFS=,; echo "${cores[*]:0:$1}"; }

run() {  # label players cores loadgen-mode command...
  local label="$1" players="$2" pin="$3" mode="$4"; shift 4
  taskset -c "$pin" "$@" >"$data/server.log" 2>&1 &
  local pid=$!
  sleep 1
  echo "== $label, $players players, server on cores $pin, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  taskset -c "$load_cores" "$build/bench/loadgen/kopratu-loadgen" --server "127.0.0.1:$port" --mode "$mode" \
    --rooms $((players / 10)) --seconds "$seconds" --threads "$threads" --server-pid "$pid" || true
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

for n in "${counts[@]}"; do
  for ((i = 1; i <= repeat; ++i)); do
    [ "${KOP_LOADGEN_NO_RAW:-0}" = 1 ] ||
      run "raw relay (run $i)" "$n" "${cores[0]}" raw "$build/bench/loadgen/kopratu-raw-relay" "$port" 4095
    for w in "${worker_counts[@]}"; do
      run "room service, $w workers (run $i)" "$n" "$(first_cores "$w")" room \
        env KOPRATU_WORKERS="$w" KOPRATU_MAX_PEERS=4095 \
        ${KOP_LOADGEN_BATCH_MS:+KOPRATU_STREAM_BATCH_MS="$KOP_LOADGEN_BATCH_MS"} \
        "$build/server/kopratu-server" --port "$port" --no-http --data "$data"
    done
  done
done
