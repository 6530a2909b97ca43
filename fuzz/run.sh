#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs one of them.
#   fuzz/run.sh TARGET [SECONDS] [JOBS]
# TARGET: container | dwgload | draftfile | integrity. SECONDS (default 300)
# is the total run time; JOBS (default 3) parallel jobs and workers. The
# build lands in build/fuzz (BUILD_DIR overrides), the growing corpus in
# build/fuzz/corpus/TARGET, findings (crash-*, timeout-*, oom-*, leak-*) in
# build/fuzz/artifacts/TARGET/, and the work files of each run under a
# temporary directory that is removed afterwards. The seeds are written once
# into build/fuzz/seeds (remove it to write them again).
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: fuzz/run.sh container|dwgload|draftfile|integrity [SECONDS] [JOBS]}
secs=${2:-300}
jobs=${3:-3}
build=${BUILD_DIR:-build/fuzz}
fuzz/build.sh "$build" "fuzz_$target"
build=$(cd "$build" && pwd)
seeds=$build/seeds
[ -d "$seeds/import" ] || { rm -rf "$seeds"; fuzz/seeds.sh "$build" "$seeds"; }
corpus=$build/corpus/$target
art=$build/artifacts/$target
mkdir -p "$corpus" "$art"
case $target in
  container) dirs=("$seeds/container") ;;
  dwgload) dirs=("$seeds/draftfile" "$seeds/container") ;;
  draftfile|integrity) dirs=("$seeds/import") ;;
  *) echo "fuzz/run.sh: no target $target" >&2; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$art"
VG_FUZZ_TMP=$work "$build/bin/fuzz_$target" -jobs="$jobs" -workers="$jobs" -max_total_time="$secs" \
  -timeout=20 -rss_limit_mb=4096 -artifact_prefix="$art/" "$corpus" "${dirs[@]}"
ls "$art"
