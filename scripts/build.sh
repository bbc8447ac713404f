#!/usr/bin/env bash
# Configures and builds one configuration.
#   scripts/build.sh [release|debug|sanitize] [extra cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."
config="${1:-release}"; shift || true
case "$config" in
  release)  args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  debug)    args=(-DCMAKE_BUILD_TYPE=Debug) ;;
  sanitize) args=(-DCMAKE_BUILD_TYPE=Debug -DKOP_SANITIZE=ON -DKOP_BUILD_BENCHMARKS=OFF) ;;
  *) echo "unknown configuration: $config" >&2; exit 2 ;;
esac
dir="build/$config"
jobs="${KOP_JOBS:-$(nproc)}"
cmake -S . -B "$dir" -G Ninja "${args[@]}" "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
