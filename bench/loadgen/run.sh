#!/usr/bin/env bash
# Runs kopratu-loadgen against a local kopratu-server and against the bare ENet relay, one core each, at
# 100, 1,000, 2,000 and 4,000 players (10-player rooms, 20 states/s, independent phases).
#   bench/loadgen/run.sh [build dir] [server core] [load generator cores] [players...]
# Example: bench/loadgen/run.sh build/release 2 4-11 100 1000
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/release}"
server_core="${2:-2}"
load_cores="${3:-4-11}"
shift 3 2>/dev/null || shift $#
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(100 1000 2000 4000)
seconds="${KOP_LOADGEN_SECONDS:-10}"
threads="${KOP_LOADGEN_THREADS:-8}"
port=17350
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT

run() {  # mode players command...
  local mode="$1" players="$2"; shift 2
  taskset -c "$server_core" "$@" >"$data/server.log" 2>&1 &
  local pid=$!
  sleep 1
  echo "== $mode, $players players"
  taskset -c "$load_cores" "$build/bench/loadgen/kopratu-loadgen" --server "127.0.0.1:$port" --mode "$mode" \
    --rooms $((players / 10)) --seconds "$seconds" --threads "$threads" --server-pid "$pid" || true
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

for n in "${counts[@]}"; do
  run raw "$n" "$build/bench/loadgen/kopratu-raw-relay" "$port" 4095
  run room "$n" "$build/server/kopratu-server" --port "$port" --no-http --data "$data"
done
