#!/usr/bin/env bash
# Builds everything with the sanitizers (a compiler warning fails the build)
# and runs every test.
#
#   scripts/test.sh            (no arguments)
#
# Settings: JOBS (parallel build and test jobs, default all processors),
# BUILD_DIR (default build/test).
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: scripts/test.sh
       scripts/test.sh --help
USAGE
}

case "${1-}" in
  "") ;;
  --help|-h)
    usage
    cat <<'HELP'

Installs the missing Debian packages, builds everything with the address and
undefined-behaviour checkers in the build folder (a compiler warning fails
the build) and runs every test through CTest, each in its own process.

Settings (environment):
  JOBS        parallel build and test jobs (default: all processors)
  BUILD_DIR   the build folder (default build/test)

Exit status: 0 every test passed; non-zero a build or a test failed;
2 bad usage.
HELP
    exit 0 ;;
  *) echo "test.sh: unknown word '$1' (the script takes no arguments)" >&2
     usage >&2
     exit 2 ;;
esac

cd "$(dirname "$0")/.."
scripts/deps.sh
BUILD=${BUILD_DIR:-build/test}
cmake -S . -B "$BUILD" -G Ninja -DVG_SANITIZE=ON -DVG_TESTS=ON -DVG_WERROR=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$BUILD" --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 300
