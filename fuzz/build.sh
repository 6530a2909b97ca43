#!/usr/bin/env bash
# Configures BUILD for the fuzz targets (clang-14, installed when missing;
# the sanitizers; every library with coverage instrumentation) and builds
# the named targets with the seed writers and the local store server they
# load, nothing else. JOBS (default: the number of processors) parallel
# compilations.
#   fuzz/build.sh BUILD TARGET...
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: fuzz/build.sh BUILD TARGET..." >&2; exit 2; }
cd "$(dirname "$0")/.."
build=$1
shift
scripts/deps.sh clang-14 libclang-rt-14-dev
cmake -S . -B "$build" -G Ninja -DVG_SANITIZE=ON -DVG_FUZZ=ON -DVG_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "$@" mkseeds mkdrawing PkLIO
