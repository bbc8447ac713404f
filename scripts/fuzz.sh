#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang and runs each for a fixed time, starting from its seed
# corpus in the repository (new inputs go to a scratch folder, so the seeds stay small). A crash leaves its
# input in build/fuzz/artifacts/ and fails the run. Without clang's libFuzzer it says so and does nothing.
#   scripts/fuzz.sh [seconds per harness, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
if ! command -v clang++ >/dev/null || ! compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null; then
  echo "fuzz: clang with libFuzzer (packages clang, libclang-rt-14-dev) is not installed; fuzz runs skipped"
  exit 0
fi
targets=(wire_fuzz voice_wire_fuzz tiled_map_fuzz preferences_fuzz catalogs_fuzz cloud_request_fuzz)
KOP_TARGETS="${targets[*]}" scripts/build.sh fuzz
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p build/fuzz/artifacts
for t in "${targets[@]}"; do
  seeds="fuzz/corpus/${t%_fuzz}"
  mkdir -p "$work/$t"
  if ! build/fuzz/fuzz/"$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix=build/fuzz/artifacts/"$t"- "$work/$t" "$seeds" >"$work/$t.log" 2>&1; then
    tail -n 60 "$work/$t.log"
    echo "fuzz: $t failed; the input is in build/fuzz/artifacts/"
    exit 1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$work/$t.log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$work/$t.log" | tail -n 1 || true)
  echo "fuzz: $t ok, $runs runs in ${seconds}s, $cov"
done
