#!/usr/bin/env bash
# Configures and builds one configuration.
#   scripts/build.sh [release|debug|sanitize|fuzz] [extra cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."
config="${1:-release}"; shift || true
case "$config" in
  # Line tables only (-g1): backtraces and sanitizer reports keep file and line, and a clean build
  # takes about a quarter less time than with full debug information.
  # CI's release build turns warnings into errors (KOP_WERROR=ON in the environment does the same here).
  release)  werror=OFF; [ "${CI:-}" = true ] && werror=ON; werror="${KOP_WERROR:-$werror}"
            args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DKOP_WERROR=$werror") ;;
  debug)    args=(-DCMAKE_BUILD_TYPE=Debug) ;;
  sanitize) args=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1" -DKOP_SANITIZE=ON -DKOP_BUILD_BENCHMARKS=OFF) ;;
  # libFuzzer harnesses: clang, every library instrumented; only the fuzz targets are worth building here.
  fuzz)     args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" -DCMAKE_C_COMPILER=clang
                  -DCMAKE_CXX_COMPILER=clang++ -DKOP_FUZZ=ON -DKOP_BUILD_TESTS=OFF -DKOP_BUILD_BENCHMARKS=OFF
                  -DKOP_BUILD_GRAPHICS=OFF) ;;
  *) echo "unknown configuration: $config" >&2; exit 2 ;;
esac
dir="build/$config"
jobs="${KOP_JOBS:-$(nproc)}"
cmake -S . -B "$dir" -G Ninja "${args[@]}" "$@" >/dev/null
# KOP_TARGETS="a b" builds only those targets (the run script needs just the two programs).
targets=()
for t in ${KOP_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$jobs" "${targets[@]}"
