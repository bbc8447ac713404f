#!/usr/bin/env bash
# Installs dependencies, builds and runs the whole test suite.
#   scripts/test.sh            release build, all tests
#   scripts/test.sh sanitize   the same under AddressSanitizer and UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
config="${1:-release}"
scripts/install-deps.sh
scripts/build.sh "$config"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
jobs="${KOP_JOBS:-$(nproc)}"
ctest --test-dir "build/$config" --output-on-failure -j "$jobs" --timeout 300
