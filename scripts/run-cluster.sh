#!/usr/bin/env bash
# A local cluster in one command: Redis, PostgreSQL and three kopratu-server nodes on loopback, each the
# user's own process with its data in one temporary folder (no system service). Prints where to point
# clients; Ctrl-C (or the end of KOP_CLUSTER_SECONDS) stops everything and removes the folder.
#
#   scripts/run-cluster.sh                     # until Ctrl-C
#   KOP_CLUSTER_SECONDS=60 scripts/run-cluster.sh
#   KOP_CLUSTER_BASE_PORT=8450 scripts/run-cluster.sh   # nodes on 8450, 8460, 8470 (UDP), HTTP on 8480..8482
# Needs redis-server and postgresql (scripts/install-deps.sh installs them). KOP_NO_BUILD=1 skips the build.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${KOP_NO_BUILD:-}" ]; then KOP_TARGETS="kopratu kopratu-server" scripts/build.sh release; fi
server_bin="$PWD/build/release/server/kopratu-server"
base="${KOP_CLUSTER_BASE_PORT:-7450}"
redis_port=$((base + 79))   # 7529 by default
pg_port=$((base + 78))      # 7528
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
command -v redis-server >/dev/null || { echo "run-cluster: redis-server is not installed" >&2; exit 1; }
[ -n "$pg_bin" ] || { echo "run-cluster: PostgreSQL is not installed (/usr/lib/postgresql/*/bin)" >&2; exit 1; }

port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# The status line of GET <path> on a loopback port, with nothing but bash.
http_status() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1" && printf 'GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' "$2" >&3 && head -1 <&3) 2>/dev/null
}
for p in "$redis_port" "$pg_port" $((base + 30)) $((base + 31)) $((base + 32)); do
  if port_taken "$p"; then echo "run-cluster: port $p is in use (another cluster running?)" >&2; exit 1; fi
done

dir=$(mktemp -d /tmp/kopratu-cluster.XXXXXX)
chmod 755 "$dir"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 0' INT TERM

# PostgreSQL will not run as root: under root (a container) it runs as "nobody", in a folder given to it.
as_db_user=()
mkdir -p "$dir/pg"
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$dir/pg"
  as_db_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
"${as_db_user[@]}" "$pg_bin/initdb" -D "$dir/pg" -U kopratu --auth=trust -E UTF8 >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log" >&2; exit 1; }
"${as_db_user[@]}" "$pg_bin/postgres" -D "$dir/pg" -p "$pg_port" -c listen_addresses=127.0.0.1 \
  -c unix_socket_directories="$dir/pg" >"$dir/postgres.log" 2>&1 &
pids+=($!)
redis-server --port "$redis_port" --bind 127.0.0.1 --save "" --appendonly no --dir "$dir" >"$dir/redis.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do port_taken "$pg_port" && port_taken "$redis_port" && break; sleep 0.1; done
"$pg_bin/pg_isready" -q -h 127.0.0.1 -p "$pg_port" -t 10 || { cat "$dir/postgres.log" >&2; exit 1; }
"$pg_bin/createdb" -h 127.0.0.1 -p "$pg_port" -U kopratu kopratu

database="postgresql://kopratu@127.0.0.1:$pg_port/kopratu"
export KOPRATU_PASSWORD_HASH_STRENGTH="${KOPRATU_PASSWORD_HASH_STRENGTH:-interactive}"
# The nodes' web forms are one site to a browser: they share one form key.
KOPRATU_FORM_SECRET="$(head -c 32 /dev/urandom | base64 | tr -d '/+=\n')"
export KOPRATU_FORM_SECRET
# One store signing key for all three (32 raw bytes, owner-only): a receipt the store sandbox signed through
# one node is then good on the others, which share its spent-receipt table in PostgreSQL.
(umask 077 && head -c 32 /dev/urandom >"$dir/store-signing.key")
for i in 0 1 2; do
  mkdir -p "$dir/node$i/cloud"
  (umask 077 && cp "$dir/store-signing.key" "$dir/node$i/cloud/store-signing.key")
done
for i in 0 1 2; do
  udp=$((base + i * 10))
  http=$((base + 30 + i))
  # Each node's workers on ports of their own, clear of the other nodes' (two each unless told otherwise).
  KOPRATU_WORKERS="${KOP_CLUSTER_WORKERS:-2}" KOPRATU_WORKER_BASE_PORT=$((base + 100 + i * 32)) \
    "$server_bin" --port "$udp" --http-port "$http" --data "$dir/node$i" --cluster "redis://127.0.0.1:$redis_port" \
    --cloud-db "$database" --log-format json >"$dir/node$i.log" 2>&1 &
  pids+=($!)
done
for i in 0 1 2; do
  http=$((base + 30 + i))
  ok=""
  for _ in $(seq 1 100); do
    if http_status "$http" /readyz | grep -q " 200"; then ok=yes; break; fi
    sleep 0.1
  done
  [ -n "$ok" ] || { echo "run-cluster: node $i did not become ready:" >&2; tail -5 "$dir/node$i.log" >&2; exit 1; }
done

cat <<INFO
run-cluster: three nodes up (logs and data in $dir)
  room servers (UDP, any one is an entry to the whole lobby): 127.0.0.1:$base 127.0.0.1:$((base + 10)) 127.0.0.1:$((base + 20))
  cloud service (HTTP; accounts and profiles in PostgreSQL):  http://127.0.0.1:$((base + 30))  (any node's HTTP port serves the same accounts)
  health and metrics of each node:   http://127.0.0.1:$((base + 30))/healthz  /readyz  /metrics  (ports $((base + 30)) to $((base + 32)))
  Redis: 127.0.0.1:$redis_port   PostgreSQL: $database
  a headless client:  build/release/src/app/kopratu --headless --server 127.0.0.1:$((base + 10)) --cloud http://127.0.0.1:$((base + 30)) --script my.kop
INFO
if [ -n "${KOP_CLUSTER_SECONDS:-}" ]; then
  sleep "$KOP_CLUSTER_SECONDS"
else
  echo "run-cluster: Ctrl-C stops the cluster"
  while kill -0 "${pids[0]}" 2>/dev/null; do sleep 1; done
fi
