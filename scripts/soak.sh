#!/usr/bin/env bash
# Soak run (not part of CI): ROOMS rooms of two headless clients play match after match against one
# kopratu-server for MINUTES, normally built with the address and leak sanitizers. At the end it reports:
#   - leaks: any LeakSanitizer or AddressSanitizer report of the server or a client;
#   - server memory: resident size sampled every 10 s (first sample after the warm-up, the largest, the last);
#   - desync: for every finished match, whether both clients of the room saw the same winner, MVP and ranking;
#   - matches finished by both clients of each room, and the links the server lost and got back.
#
#   scripts/build.sh sanitize
#   scripts/soak.sh [--client-build DIR] [BUILD_DIR=build/sanitize] [ROOMS=50] [MINUTES=10] [OUT=/tmp/kopratu-soak]
#
# The server comes from BUILD_DIR, the clients from --client-build (or KOP_SOAK_CLIENT_BUILD; default BUILD_DIR
# too): a sanitized client holds ~0.6 GB and a release one ~40 MB, so a sanitized server can face 100 release
# clients on a machine that carries 16 sanitized ones.
set -euo pipefail
cd "$(dirname "$0")/.."
client_build="${KOP_SOAK_CLIENT_BUILD:-}"
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --client-build) client_build="${2:?--client-build needs a build folder}"; shift 2 ;;
    --client-build=*) client_build="${1#*=}"; shift ;;
    *) args+=("$1"); shift ;;
  esac
done
set -- "${args[@]+"${args[@]}"}"
build="${1:-build/sanitize}"
rooms="${2:-50}"
minutes="${3:-10}"
out="${4:-/tmp/kopratu-soak}"
client_build="${client_build:-$build}"
server="$build/server/kopratu-server"
client="$client_build/src/app/kopratu"
[ -x "$server" ] || { echo "build $build first (scripts/build.sh sanitize)" >&2; exit 2; }
[ -x "$client" ] || { echo "build $client_build first (no $client)" >&2; exit 2; }
echo "== server from $build, clients from $client_build: $rooms rooms for $minutes min, output in $out"
rm -rf "$out"
mkdir -p "$out/dumps"
# A sanitized client holds about 1 GB with ASan's default 256 MB quarantine; a smaller one (use-after-free is
# still caught within the last 32 MB freed) lets the machine carry several times more rooms.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=0:log_path=$out/asan:quarantine_size_mb=${KOP_SOAK_QUARANTINE_MB:-32}"
export LSAN_OPTIONS="report_objects=0"
export UBSAN_OPTIONS="print_stacktrace=1:log_path=$out/ubsan"

port=$(( 20000 + RANDOM % 20000 ))
"$server" --port "$port" --no-http --voice-port 0 --data "$out/server-data" >"$out/server.log" 2>&1 &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true; kill $(jobs -p) 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q ready "$out/server.log" && break; sleep 0.1; done

# One script a client: the rounds are written out (the script language has no loops), as many as fit MINUTES
# at KOP_SOAK_ROUND_SECONDS a round (22 s from a lobby to the next lobby for release clients; sanitized ones
# take longer). Clients end their scripts by themselves, so the sanitizers write their exit reports.
rounds=$(( minutes * 60 / ${KOP_SOAK_ROUND_SECONDS:-22} ))
[ "$rounds" -ge 1 ] || rounds=1
gm="controllers.GameManager"
write_scripts() {
  local r=$1 host="$out/host$1.kop" robber="$out/robber$1.kop"
  # A sanitized client loading a map on a busy machine can stall past the server's 4 s of silence; it comes
  # back with its rejoin ticket and plays on (counted below), so a lost link does not end its script.
  printf 'nick OFFICER\nallow disconnect\nroom create SOAK%s 2\n' "$r" >"$host"
  printf 'nick ROBBER\nallow disconnect\nwait 2\nroom join SOAK%s\n' "$r" >"$robber"
  for k in $(seq "$rounds"); do
    cat >>"$host" <<EOF
spawn police
until room.players.length == 2 60
until objects.length == 2 30
wait 1
call GameManager.HostStartOrCancel
until $gm.gameStart == true 30
wait 1
chase ROBBER 12
until $gm.gameEnded == true 60
until $gm.enableRedirect == true 20
dump $out/dumps/r${r}_k${k}_host.json
until $gm.hasLocalPlayer == false 40
until $gm.gameStart == false 10
wait 1
EOF
    cat >>"$robber" <<EOF
spawn robber
until $gm.gameStart == true 60
wait 1
chase OFFICER 12
until $gm.gameEnded == true 60
until $gm.enableRedirect == true 20
dump $out/dumps/r${r}_k${k}_robber.json
until $gm.hasLocalPlayer == false 40
until $gm.gameStart == false 10
wait 1
EOF
  done
}

pids=()
for r in $(seq "$rooms"); do
  write_scripts "$r"
  for who in host robber; do
    "$client" --headless --server "127.0.0.1:$port" --script "$out/$who$r.kop" --home "$out/home/$who$r" \
      --log-level warn --seed "$r" >"$out/$who$r.log" 2>&1 &
    pids+=($!)
  done
done

rss() { awk '/VmRSS/ {print $2}' "/proc/$server_pid/status" 2>/dev/null || echo 0; }
clients_rss() { local t=0 p; for p in "${pids[@]}"; do t=$((t + $(awk '/VmRSS/ {print $2}' "/proc/$p/status" 2>/dev/null || echo 0))); done; echo $t; }
echo "seconds,server_rss_kib,clients_rss_kib" >"$out/memory.csv"
running() { for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && return 0; done; return 1; }
end=$(( SECONDS + minutes * 60 + 180 ))  # rounds that run long get three more minutes
while running && [ $SECONDS -lt $end ]; do
  echo "$SECONDS,$(rss),$(clients_rss)" >>"$out/memory.csv"
  sleep 10
done
late=0
for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && { late=$((late + 1)); kill -KILL "$p"; }; done
failed=0
for p in "${pids[@]}"; do wait "$p" 2>/dev/null || failed=$((failed + 1)); done
echo "== clients: ${#pids[@]}, failed scripts $failed (of which $late still running at the end, killed)"
kill -TERM "$server_pid"
wait "$server_pid" 2>/dev/null || true
trap - EXIT

echo "== leaks and sanitizer reports"
if ls "$out"/asan.* "$out"/ubsan.* >/dev/null 2>&1; then
  # A log's name ends in the process id; the server's is the one with its id.
  for f in "$out"/asan.* "$out"/ubsan.*; do
    [ -e "$f" ] || continue
    who=client; [ "${f##*.}" = "$server_pid" ] && who=server
    echo "  report ($who): $f"
  done
  grep -h -E "^SUMMARY" "$out"/asan.* "$out"/ubsan.* 2>/dev/null | sort | uniq -c
else
  echo "  none"
fi

echo "== lost links (the server's silence time-out) and returns within the grace time"
echo "  dropped $(grep -c 'silent for' "$out/server.log"), back $(grep -c ' is back ' "$out/server.log"), gone $(grep -c 'did not come back' "$out/server.log")"

echo "== server memory (KiB resident)"
awk -F, 'NR == 1 { next } { n++; v[n] = $2; if ($3 > cmax) cmax = $3 } END {
  warm = n > 6 ? 7 : 1;  # the first minute is the warm-up
  max = 0; for (i = warm; i <= n; i++) if (v[i] > max) max = v[i];
  printf "  after warm-up %d, largest %d, last %d (%d samples); all clients together at most %d\n", v[warm], max, v[n], n, cmax }' "$out/memory.csv"

echo "== matches"
python3 - "$out/dumps" "$rooms" <<'EOF'
import json, os, sys, collections
dumps = sys.argv[1]
rounds = collections.defaultdict(dict)
for name in os.listdir(dumps):
    room, k, who = name[:-5].split("_")
    try:
        rounds[(room, k)][who] = json.load(open(os.path.join(dumps, name)))["controllers"]["GameManager"]
    except (ValueError, KeyError):
        pass
both = [v for v in rounds.values() if len(v) == 2]
def verdict(gm):
    return (gm.get("policeIsWinning"), gm.get("mvp"), [r.get("name") for r in gm.get("endScreen", {}).get("ranking", [])])
desync = [k for k, v in rounds.items() if len(v) == 2 and verdict(v["host"]) != verdict(v["robber"])]
print(f"  finished by both clients: {len(both)}; desynced: {len(desync)} {sorted(desync)[:10]}")
per_room = collections.Counter(room for (room, _), v in rounds.items() if len(v) == 2)
counts = [per_room.get(f"r{r}", 0) for r in range(1, int(sys.argv[2]) + 1)]
print(f"  per room: {' '.join(map(str, counts))}")
print(f"  fewest {min(counts)}, most {max(counts)}, rooms with none: {counts.count(0)}")
EOF
