#!/usr/bin/env bash
# Builds everything with the sanitizers (a compiler warning fails the build)
# and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
BUILD=${BUILD_DIR:-build/test}
cmake -S . -B "$BUILD" -G Ninja -DVG_SANITIZE=ON -DVG_TESTS=ON -DVG_WERROR=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$BUILD" --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 300
